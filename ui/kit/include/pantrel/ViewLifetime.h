#pragma once

#include <memory>

namespace pantrel {

// Hands a controller its widget's view weakly: an aliasing pointer to the view over a token that
// only this object owns. The widget holds one as a member declared last, so the controller's
// weak reference expires as soon as the widget starts going away, and a controller that outlives
// its widget talks to nothing.
template <class View>
class ViewLifetime {
public:
    explicit ViewLifetime(View& view) : view_(std::make_shared<Token>(), &view) {}
    ViewLifetime(const ViewLifetime&) = delete;
    ViewLifetime& operator=(const ViewLifetime&) = delete;

    std::weak_ptr<View> view() const { return view_; }

private:
    struct Token {};
    std::shared_ptr<View> view_;
};

}  // namespace pantrel
