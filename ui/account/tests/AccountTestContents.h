#pragma once

#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "facetta/ContentRegistry.h"
#include "facetta/FrameworkBundle.h"

namespace account_test {

inline const std::string kFacetta(facetta::kFrameworkBundleIdentifier);

// A plain titled field 240 × 80 as a screen builds it: the box at y 30, 40 high, the field on it,
// the title over the field.
std::unique_ptr<QObject> textFieldContent(QObject* owner);
// The same with the two password fields stacked on the box and the eye at its trailing end.
std::unique_ptr<QObject> secureFieldContent(QObject* owner);

// An error box 240 × 32 with its text.
std::unique_ptr<QObject> errorBoxContent(QObject* owner);

// Registers the three contents for one scope.
struct ScopedFieldContents {
    ScopedFieldContents();
    ~ScopedFieldContents();
    ScopedFieldContents(const ScopedFieldContents&) = delete;
    ScopedFieldContents& operator=(const ScopedFieldContents&) = delete;

private:
    std::vector<facetta::Nib> saved_;
};

}  // namespace account_test
