#pragma once

#include <QObject>
#include <functional>

namespace facetta {

// One number of a content's layout that its owner reads and may change (an inset, a width); the
// content applies each change through `apply`.
class LayoutConstraint : public QObject {
public:
    explicit LayoutConstraint(qreal constant, QObject* parent = nullptr) : QObject(parent), constant_(constant) {}

    qreal constant() const { return constant_; }
    void setConstant(qreal constant) {
        constant_ = constant;
        if (apply) apply(constant);
    }

    std::function<void(qreal)> apply;

private:
    qreal constant_;
};

}  // namespace facetta
