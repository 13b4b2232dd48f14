#pragma once

#include <functional>

namespace facetta {
class AnalyticEvent;
}

namespace tavrin {

// One analytics back-end: how to start it (it calls the completion once it is ready) and how to
// hand it one event. The back-ends are all of this one shape, so the list holds these values.
struct Analyzer {
    std::function<void(std::function<void()> completion)> start;
    std::function<void(const facetta::AnalyticEvent& event)> send;
};

}  // namespace tavrin
