/*
 * Resolves a bar's item identifiers into items, asking the delegate for each the first time and
 * reusing the result afterwards. items() walks the default identifiers in order through item(), so
 * both share the same store of made items.
 */
#include "facetta/touchbar/TouchBar.h"

#include "facetta/touchbar/TouchBarItem.h"

namespace facetta::touchbar {

bool isBuiltInIdentifier(std::string_view identifier) {
    return identifier == kFixedSpaceSmall || identifier == kFixedSpaceLarge || identifier == kFlexibleSpace ||
           identifier == kOtherItemsProxy;
}

std::shared_ptr<TouchBar> TouchBar::create(std::weak_ptr<TouchBarDelegate> delegate,
                                           std::vector<std::string> defaultItemIdentifiers) {
    return std::make_shared<TouchBar>(Private(), std::move(delegate), std::move(defaultItemIdentifiers));
}

TouchBar::TouchBar(Private, std::weak_ptr<TouchBarDelegate> delegate, std::vector<std::string> identifiers)
    : delegate_(std::move(delegate)), defaultItemIdentifiers_(std::move(identifiers)) {}

void TouchBar::setDefaultItemIdentifiers(std::vector<std::string> identifiers) {
    // Made items stay stored, so an identifier that comes back gets its earlier item.
    defaultItemIdentifiers_ = std::move(identifiers);
}

std::shared_ptr<TouchBarItem> TouchBar::item(const std::string& identifier) {
    // Spaces and the proxy have no item object, so the delegate is never asked for them.
    if (isBuiltInIdentifier(identifier)) return nullptr;
    if (const auto made = made_.find(identifier); made != made_.end()) return made->second;
    const auto delegate = delegate_.lock();
    if (!delegate) return nullptr;
    auto item = delegate->makeItem(*this, identifier);
    // A null result is not stored, so the delegate is asked again next time.
    if (item) made_.emplace(identifier, item);
    return item;
}

std::vector<std::shared_ptr<TouchBarItem>> TouchBar::items() {
    std::vector<std::shared_ptr<TouchBarItem>> found;
    for (const auto& identifier : defaultItemIdentifiers_) {
        // Identifiers that give no item are left out, so the result can be shorter than the list.
        if (auto made = item(identifier)) found.push_back(std::move(made));
    }
    return found;
}

}  // namespace facetta::touchbar
