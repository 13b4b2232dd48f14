#pragma once

namespace tessary {

// The base of every observer protocol. Inherited virtually, so that an object observing
// several things is still one Observer.
class Observer {
public:
    virtual ~Observer() = default;

protected:
    Observer() = default;
    Observer(const Observer&) = default;
    Observer& operator=(const Observer&) = default;
};

}  // namespace tessary
