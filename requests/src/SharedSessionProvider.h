#pragma once

#include "codrel/SessionProvider.h"

namespace codrel::detail {

// The process's shared session, every time; it has no delegate.
class SharedSessionProvider : public SessionProvider {
public:
    std::shared_ptr<platform::URLSession> session() override { return platform::URLSession::shared(); }
};

}  // namespace codrel::detail
