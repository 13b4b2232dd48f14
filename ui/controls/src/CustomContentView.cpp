/*
 * Fills a widget with content looked up by name, stretched to the edges by a layout without
 * margins. The constructor loads nothing, so customInit has to run before contentView is used.
 */
#include "facetta/CustomContentView.h"

#include <QGridLayout>

#include "facetta/ContentRegistry.h"
#include "facetta/FrameworkBundle.h"
#include "platform/error/Fatal.h"

namespace facetta {

CustomContentView::CustomContentView(Construction, QWidget* parent) : QWidget(parent) {}

std::optional<std::string> CustomContentView::bundleIdentifier() const {
    return std::string(kFrameworkBundleIdentifier);
}

void CustomContentView::customInit() {
    const auto bundle = bundleIdentifier();
    const auto nib = Nib::named(nibName_, bundle);
    if (!nib) platform::fatal(nibName_ + ": no content in bundle " + bundle.value_or("main"));
    std::unique_ptr<QObject> top = nib->instantiate(this);
    contentView = qobject_cast<QWidget*>(top.get());
    if (contentView == nullptr) platform::fatal(nibName_ + ": outlet contentView is not connected");
    // Given up only after the cast has succeeded; addWidget below makes the view a child of this
    // widget, which then deletes it.
    top.release();
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(contentView, 0, 0);
}

}  // namespace facetta
