#pragma once

#include <functional>

namespace tavrin {

// What the agreement controller needs of the screens to ask before the helper program is
// installed: the question on the main window, with agree and decline.
class HelperAgreementService {
public:
    virtual ~HelperAgreementService() = default;

    // Called on the main queue. `answer` runs once, on the main queue: true when the user agrees;
    // false on decline, Esc or closing the window.
    virtual void requestHelperPermission(std::function<void(bool agreed)> answer) = 0;
};

}  // namespace tavrin
