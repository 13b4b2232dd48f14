#pragma once

namespace facetta {

// Whether the main screen was ever shown: the root view decides its first screen by it.
class ApplicationScreenConditionable {
public:
    virtual ~ApplicationScreenConditionable() = default;

    virtual bool isApplicationScreenShown() const = 0;
    virtual void setIsApplicationScreenShown(bool value) = 0;
};

}  // namespace facetta
