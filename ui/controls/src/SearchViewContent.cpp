// The search box's content, registered as the interface library's "SearchView": a rounded box
// holding the magnifier and the field, in a clear outer box.
#include <QHBoxLayout>
#include <QLabel>

#include "facetta/Box.h"
#include "facetta/ContentRegistry.h"
#include "facetta/CursorColorTextField.h"
#include "facetta/SearchView.h"

namespace facetta {
namespace {

constexpr int kFieldBoxHeight = 32;

std::unique_ptr<QObject> makeSearchContent(QObject* owner) {
    // An owner of another type makes this cast null; the widget tree is still built and returned,
    // and just the outlets at the end stay unset.
    auto* view = dynamic_cast<SearchView*>(owner);
    auto content = std::make_unique<QWidget>();
    auto* outer = new QHBoxLayout(content.get());
    outer->setContentsMargins(0, 0, 0, 0);
    auto* search = new Box(content.get());
    outer->addWidget(search);
    auto* searchLayout = new QHBoxLayout(search);
    searchLayout->setContentsMargins(12, 10, 12, 10);
    auto* fieldBox = new Box(search);
    // With the margins above and below, the search box needs 10 + 32 + 10 = 52 pixels of height.
    fieldBox->setFixedHeight(kFieldBoxHeight);
    fieldBox->setBorderWidth(1);
    // Half of the 32 pixel height, 16, turns both ends into full half circles; deriving it from
    // the constant keeps the two in step.
    fieldBox->setCornerRadius(kFieldBoxHeight / 2.0);
    searchLayout->addWidget(fieldBox);
    auto* fieldLayout = new QHBoxLayout(fieldBox);
    fieldLayout->setContentsMargins(10, 0, 12, 0);
    fieldLayout->setSpacing(8);
    auto* image = new QLabel(fieldBox);
    image->setFixedSize(16, 16);
    fieldLayout->addWidget(image);
    auto* field = new SearchTextField(fieldBox);
    field->setFrame(false);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = field->palette();
    // A clear base lets the rounded box show through, where the field would otherwise paint its
    // own rectangle over it.
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
    fieldLayout->addWidget(field);
    if (view != nullptr) {
        view->searchBox = search;
        view->textFieldBox = fieldBox;
        view->imageView = image;
        view->searchTextField = field;
    }
    return content;
}

// Initialising this constant does the registering, so it happens with the program's static
// initialisation and needs no call from elsewhere.
const bool kSearchContentRegistered = [] {
    ContentRegistry::shared().add(std::string(kFrameworkBundleIdentifier), std::string(SearchView::kTypeName),
                                  makeSearchContent);
    return true;
}();

}  // namespace
}  // namespace facetta
