#pragma once

#include <QPointer>
#include <QWidget>
#include <initializer_list>
#include <utility>
#include <vector>

namespace facetta {

// What a changed property asks of the view that owns it.
enum class RefreshAction { display, layout, updateConstraints };

// The view a refreshable property marks.
class RefreshTarget {
public:
    virtual ~RefreshTarget() = default;
    virtual void refresh(RefreshAction action) = 0;
};

// A widget as a refresh target: display repaints it, layout and constraints recompute its geometry.
// It outlives nothing: once the widget is gone it marks nothing.
class WidgetRefreshTarget final : public RefreshTarget {
public:
    explicit WidgetRefreshTarget(QWidget& widget) : widget_(&widget) {}
    void refresh(RefreshAction action) override;

private:
    QPointer<QWidget> widget_;
};

// One property of a view: writing a different value stores it and then marks the owning view once
// per refresh action, in the order given; writing an equal value does nothing at all.
template <class T>
class ViewRefreshable {
public:
    ViewRefreshable(RefreshTarget& owner, T initial, std::initializer_list<RefreshAction> refreshers)
        : owner_(owner), refreshers_(refreshers), value_(std::move(initial)) {}

    const T& get() const { return value_; }
    operator const T&() const { return value_; }  // NOLINT(google-explicit-constructor): reads as the value

    void set(T value) {
        if (value == value_) return;
        value_ = std::move(value);
        for (const RefreshAction action : refreshers_) owner_.refresh(action);
    }
    ViewRefreshable& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    ViewRefreshable(const ViewRefreshable&) = delete;
    ViewRefreshable& operator=(const ViewRefreshable&) = delete;

    const std::vector<RefreshAction>& refreshers() const { return refreshers_; }

private:
    RefreshTarget& owner_;
    const std::vector<RefreshAction> refreshers_;
    T value_;
};

}  // namespace facetta
