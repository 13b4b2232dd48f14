#pragma once

#include <memory>

#include "platform/urlsession/URLSession.h"

namespace codrel {

class SessionDelegateWrapper;

// Gives the URL session on which a configuration's tasks are made.
class SessionProvider {
public:
    virtual ~SessionProvider() = default;

    virtual std::shared_ptr<platform::URLSession> session() = 0;
    // The delegate wrapper behind the provider's sessions; none for the shared session.
    virtual std::shared_ptr<SessionDelegateWrapper> delegateWrapper() const { return nullptr; }
};

}  // namespace codrel
