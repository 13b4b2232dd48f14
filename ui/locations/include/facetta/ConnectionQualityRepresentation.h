#pragma once

#include "echovan/ConnectionQuality.h"
#include "facetta/QualityRepresentable.h"

namespace facetta {

// A region's measured quality as the quality indicator shows it, by its case (terrible and
// unavailable compare equal but are shown alike anyway).
class ConnectionQualityRepresentation final : public QualityRepresentable {
public:
    explicit ConnectionQualityRepresentation(const echovan::ConnectionQuality& quality) : quality_(quality) {}

    double percentageValue() const override;
    QString stringValue() const override;
    QualityFillLevel level() const override;
    bool shouldShowCross() const override;

private:
    echovan::ConnectionQuality quality_;
};

}  // namespace facetta
