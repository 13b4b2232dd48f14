/*
 * Shows a separator as two gradient halves side by side, which meet in one colour and run out to
 * the edge colour. A builder for this content is put in the registry during static initialization;
 * run with a separator as owner, it fills the owner's two outlets. setup() only colours the
 * halves, so the content must have been built by then.
 */
#include "facetta/GradientSeparator.h"

#include <QHBoxLayout>
#include <memory>
#include <string>

#include "facetta/ContentRegistry.h"
#include "platform/error/Fatal.h"

namespace facetta {
namespace {

// The separator's content: a row of the left and the right half, connected to the owner.
std::unique_ptr<QObject> buildSeparatorContent(QObject* owner) {
    auto content = std::make_unique<QWidget>();
    auto* layout = new QHBoxLayout(content.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* left = new GradientView(content.get());
    auto* right = new GradientView(content.get());
    layout->addWidget(left);
    layout->addWidget(right);
    if (auto* separator = dynamic_cast<GradientSeparator*>(owner)) {
        separator->leftGradient = left;
        separator->rightGradient = right;
    }
    return content;
}

// Registered when the library loads, as a nib ships inside its bundle.
const bool kContentRegistered = [] {
    ContentRegistry::shared().add(std::string(kFrameworkBundleIdentifier),
                                  std::string(GradientSeparator::kTypeName), buildSeparatorContent);
    return true;
}();

// The outlet is a QPointer, so it reads as null before the content is connected and again once the
// half is destroyed.
GradientView& required(const QPointer<GradientView>& outlet, const char* name) {
    if (!outlet) platform::fatal(std::string("GradientSeparator: outlet ") + name + " is not connected");
    return *outlet;
}

}  // namespace

GradientSeparator::GradientSeparator(Construction construction, QWidget* parent)
    : CustomContentView(construction, parent) {}

void GradientSeparator::setup(const QColor& color, const std::optional<QColor>& background) {
    GradientView& left = required(leftGradient, "leftGradient");
    GradientView& right = required(rightGradient, "rightGradient");
    left.cornerRadius = 0;
    left.angle = 0;
    right.cornerRadius = 0;
    right.angle = 0;
    const QColor edge = background.value_or(QColor(Qt::transparent));
    // From left to right the stops run edge, color, color, edge, so the halves join without a
    // step.
    left.start = edge;
    right.end = edge;
    left.end = color;
    right.start = color;
    right.update();
    left.update();
}

}  // namespace facetta
