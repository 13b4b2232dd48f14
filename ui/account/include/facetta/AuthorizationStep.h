#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "facetta/AuthorizationFlow.h"
#include "pantrel/Controller.h"

namespace facetta {

// What the steps without an e-mail-and-password form share: the container and analytics sink
// they are handed, and a busy state others can follow.
class AuthorizationStep : public pantrel::ViewController, public AuthorizationItem {
public:
    std::weak_ptr<AuthorizationItemDelegate> delegate() const override { return delegate_; }
    void setDelegate(std::weak_ptr<AuthorizationItemDelegate> delegate) override {
        delegate_ = std::move(delegate);
    }
    std::weak_ptr<UIAnalitycsManagement> analyticsManager() const override { return analyticsManager_; }
    void setAnalyticsManager(std::weak_ptr<UIAnalitycsManagement> manager) override {
        analyticsManager_ = std::move(manager);
    }

    bool processing() const { return processing_; }
    void setProcessing(bool processing) {
        processing_ = processing;
        processingDidChange(processing);
        for (const auto& observer : processingObservers_) observer(processing);
    }
    // Called after every write of `processing`, with the new value.
    void observeProcessing(std::function<void(bool)> observer) {
        processingObservers_.push_back(std::move(observer));
    }

protected:
    // Where the step shows the new state, before the observers hear of it.
    virtual void processingDidChange(bool) {}
    void moveTo(TabItemIdentifier to, TabItemIdentifier from) const {
        if (const auto container = delegate_.lock()) container->move(to, from);
    }

private:
    std::weak_ptr<AuthorizationItemDelegate> delegate_;
    std::weak_ptr<UIAnalitycsManagement> analyticsManager_;
    bool processing_ = false;
    std::vector<std::function<void(bool)>> processingObservers_;
};

}  // namespace facetta
