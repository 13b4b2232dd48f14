#pragma once

namespace pantrel {

// What a storyboard makes: the widget-free controller of a screen, pane or window. Each concrete
// controller names itself with `static constexpr std::string_view kTypeName`, its identifier.
class Controller {
public:
    virtual ~Controller() = default;
};

class ViewController : public Controller {};
class WindowController : public Controller {};

}  // namespace pantrel
