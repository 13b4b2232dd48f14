#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pantrel/Controller.h"

namespace facetta {

class WLANPopoverView {
public:
    virtual ~WLANPopoverView() = default;
    virtual void setTexts(const QString& heading, const QString& question) = 0;
    // The choices, the first one shown.
    virtual void setRuleItems(const std::vector<QString>& titles) = 0;
    // Takes the size its texts need.
    virtual void fitToContents() = 0;
};

// The prompt on a newly joined Wi-Fi network whose rule is "ask": names the network, offers the
// four rules under a prompt item, and answers once, with the chosen rule's raw text or none,
// then asks its presenter to close it. It stores nothing. Main thread only.
class WLANPopoverViewController : public pantrel::ViewController,
                                  public std::enable_shared_from_this<WLANPopoverViewController> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "WLANPopoverViewController";
    static constexpr std::string_view storyboardIdentifier = "WLANPopoverViewController";
    using Completion = std::function<void(std::optional<std::string>)>;

    static std::shared_ptr<WLANPopoverViewController> create();
    explicit WLANPopoverViewController(Private) {}

    std::string_view typeName() const override { return kTypeName; }
    void setView(std::weak_ptr<WLANPopoverView> view) { view_ = std::move(view); }

    // Builder steps, applied before the view loads.
    std::shared_ptr<WLANPopoverViewController> name(std::string name);
    std::shared_ptr<WLANPopoverViewController> completion(Completion completion);
    std::shared_ptr<WLANPopoverViewController> closeHandler(std::function<void()> handler);

    const std::string& name() const { return name_; }

    void viewDidLoad() override;
    void viewWillAppear() override;

    // The pop-up's item of this title was chosen.
    void select(const QString& title);
    // The close control.
    void close();

    static std::vector<QString> ruleItemTitles();

private:
    void answer(std::optional<std::string> rule);

    std::weak_ptr<WLANPopoverView> view_;
    std::string name_;
    Completion completion_;
    std::function<void()> closeHandler_;
};

}  // namespace facetta
