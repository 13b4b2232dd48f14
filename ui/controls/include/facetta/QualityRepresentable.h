#pragma once

#include <QString>

namespace facetta {

// How many of the quality indicator's bars are filled.
enum class QualityFillLevel { empty, first, second, third };

// What the quality indicator shows of a location's connection quality.
class QualityRepresentable {
public:
    virtual ~QualityRepresentable() = default;

    virtual double percentageValue() const = 0;  // not read by the indicator
    virtual QString stringValue() const = 0;  // the tool tip
    virtual QualityFillLevel level() const = 0;
    virtual bool shouldShowCross() const = 0;  // the location cannot be reached
};

}  // namespace facetta
