#pragma once

#include <string>

namespace codrel {

// Receives the session delegate's log lines.
class SessionDelegateWrapperLoggable {
public:
    virtual ~SessionDelegateWrapperLoggable() = default;
    virtual void log(const std::string& message) = 0;
};

}  // namespace codrel
