/*
 * Turns a connection quality into what an indicator draws: a number, a text, a fill level and
 * whether to cross it out. Terrible and unavailable both give the empty level and the cross.
 */
#include "facetta/ConnectionQualityRepresentation.h"

namespace facetta {

using Case = echovan::ConnectionQuality::Case;

// A quality without a percentage reads as 0 here, the same as a real zero.
double ConnectionQualityRepresentation::percentageValue() const { return quality_.percentage().value_or(0); }

QString ConnectionQualityRepresentation::stringValue() const {
    return QString::fromStdString(quality_.stringValue());
}

QualityFillLevel ConnectionQualityRepresentation::level() const {
    switch (quality_.qualityCase()) {
        case Case::good:
            return QualityFillLevel::third;
        case Case::normal:
            return QualityFillLevel::second;
        case Case::bad:
            return QualityFillLevel::first;
        case Case::terrible:
        case Case::unavailable:
            return QualityFillLevel::empty;
    }
    // Reached only by a value outside the cases above, which then shows as empty.
    return QualityFillLevel::empty;
}

bool ConnectionQualityRepresentation::shouldShowCross() const {
    const auto qualityCase = quality_.qualityCase();
    return qualityCase == Case::terrible || qualityCase == Case::unavailable;
}

}  // namespace facetta
