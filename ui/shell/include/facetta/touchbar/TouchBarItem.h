#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace facetta::touchbar {

class ButtonModel;
class TouchBar;

class TouchBarItem : public std::enable_shared_from_this<TouchBarItem> {
public:
    enum class Kind { custom, group, popover, scrubber };

    virtual ~TouchBarItem() = default;
    TouchBarItem(const TouchBarItem&) = delete;
    TouchBarItem& operator=(const TouchBarItem&) = delete;

    const std::string& identifier() const { return identifier_; }
    virtual Kind kind() const = 0;

protected:
    explicit TouchBarItem(std::string identifier) : identifier_(std::move(identifier)) {}

    // A weak reference to this item as its own type, for the closures its controls call.
    template <class Self>
    std::weak_ptr<Self> weakSelf() {
        return std::static_pointer_cast<Self>(shared_from_this());
    }

private:
    const std::string identifier_;
};

// An item with controls of its own; its subclasses say which.
class CustomTouchBarItem : public TouchBarItem {
public:
    // An item showing one button.
    static std::shared_ptr<CustomTouchBarItem> withButton(std::string identifier,
                                                          std::shared_ptr<ButtonModel> button);
    // An item showing one line of plain text.
    static std::shared_ptr<CustomTouchBarItem> withLabel(std::string identifier, QString text);

    Kind kind() const override { return Kind::custom; }
    // The button it shows, when it shows one.
    const std::shared_ptr<ButtonModel>& button() const { return button_; }
    // The text it shows, when it shows a label.
    const QString& label() const { return label_; }

protected:
    explicit CustomTouchBarItem(std::string identifier, std::shared_ptr<ButtonModel> button = nullptr)
        : TouchBarItem(std::move(identifier)), button_(std::move(button)) {}

    std::shared_ptr<ButtonModel> button_;

private:
    QString label_;
};

// Items shown side by side as one.
class GroupTouchBarItem : public TouchBarItem {
public:
    static std::shared_ptr<GroupTouchBarItem> create(std::string identifier,
                                                     std::vector<std::shared_ptr<TouchBarItem>> items);

    Kind kind() const override { return Kind::group; }
    const std::vector<std::shared_ptr<TouchBarItem>>& items() const { return items_; }

protected:
    GroupTouchBarItem(std::string identifier, std::vector<std::shared_ptr<TouchBarItem>> items)
        : TouchBarItem(std::move(identifier)), items_(std::move(items)) {}

private:
    std::vector<std::shared_ptr<TouchBarItem>> items_;
};

// A collapsed label and image that open a bar of their own.
class PopoverTouchBarItem : public TouchBarItem {
public:
    static std::shared_ptr<PopoverTouchBarItem> create(std::string identifier);

    Kind kind() const override { return Kind::popover; }

    const QString& collapsedRepresentationLabel() const { return collapsedLabel_; }
    void setCollapsedRepresentationLabel(QString label) { collapsedLabel_ = std::move(label); }
    const QImage& collapsedRepresentationImage() const { return collapsedImage_; }
    void setCollapsedRepresentationImage(QImage image) { collapsedImage_ = std::move(image); }

    const std::shared_ptr<TouchBar>& popoverTouchBar() const { return popoverTouchBar_; }
    void setPopoverTouchBar(std::shared_ptr<TouchBar> bar) { popoverTouchBar_ = std::move(bar); }

    bool isPopoverShown() const { return shown_; }
    void showPopover() { shown_ = true; }
    void dismissPopover() { shown_ = false; }

protected:
    explicit PopoverTouchBarItem(std::string identifier);

private:
    QString collapsedLabel_;
    QImage collapsedImage_;
    std::shared_ptr<TouchBar> popoverTouchBar_;
    bool shown_ = false;
};

}  // namespace facetta::touchbar
