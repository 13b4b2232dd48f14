#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace facetta::touchbar {

// Spacing between items and the place of the window's other items. Nothing draws a bar on this
// platform; the identifiers only keep the bars' shape comparable.
inline constexpr std::string_view kFixedSpaceSmall = "facetta.touchbar.fixedSpaceSmall";
inline constexpr std::string_view kFixedSpaceLarge = "facetta.touchbar.fixedSpaceLarge";
inline constexpr std::string_view kFlexibleSpace = "facetta.touchbar.flexibleSpace";
inline constexpr std::string_view kOtherItemsProxy = "facetta.touchbar.otherItemsProxy";

// Whether the identifier is one of the above, which no delegate makes.
bool isBuiltInIdentifier(std::string_view identifier);

class TouchBar;
class TouchBarItem;

class TouchBarDelegate {
public:
    virtual ~TouchBarDelegate() = default;
    // The item for an identifier of the bar, or none.
    virtual std::shared_ptr<TouchBarItem> makeItem(TouchBar& bar, const std::string& identifier) = 0;
};

// A bar: the identifiers of its items in order, and the delegate that makes them. Main thread only.
class TouchBar {
    struct Private {
        explicit Private() = default;
    };

public:
    static std::shared_ptr<TouchBar> create(std::weak_ptr<TouchBarDelegate> delegate = {},
                                            std::vector<std::string> defaultItemIdentifiers = {});
    TouchBar(Private, std::weak_ptr<TouchBarDelegate> delegate, std::vector<std::string> identifiers);

    std::weak_ptr<TouchBarDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<TouchBarDelegate> delegate) { delegate_ = std::move(delegate); }

    const std::vector<std::string>& defaultItemIdentifiers() const { return defaultItemIdentifiers_; }
    void setDefaultItemIdentifiers(std::vector<std::string> identifiers);

    const std::optional<std::string>& principalItemIdentifier() const { return principalItemIdentifier_; }
    void setPrincipalItemIdentifier(std::optional<std::string> identifier) {
        principalItemIdentifier_ = std::move(identifier);
    }

    // The item of an identifier: made through the delegate when first asked for, then kept. None
    // for a built-in identifier, without a delegate, or when the delegate makes none.
    std::shared_ptr<TouchBarItem> item(const std::string& identifier);

    // The items of the default identifiers, in order, those that exist.
    std::vector<std::shared_ptr<TouchBarItem>> items();

private:
    std::weak_ptr<TouchBarDelegate> delegate_;
    std::vector<std::string> defaultItemIdentifiers_;
    std::optional<std::string> principalItemIdentifier_;
    std::map<std::string, std::shared_ptr<TouchBarItem>, std::less<>> made_;
};

}  // namespace facetta::touchbar
