#pragma once

#include <memory>
#include <mutex>

#include "codrel/SessionDelegateWrapper.h"
#include "codrel/SessionProvider.h"
#include "platform/urlsession/URLSessionConfiguration.h"

namespace codrel::detail {

// One session of a configuration, made on first use and reused, with the provider's wrapper as
// its delegate and the main queue as its delegate queue. The default and ephemeral providers
// differ only in the configuration.
class DelegatingSessionProvider : public SessionProvider {
public:
    DelegatingSessionProvider(platform::URLSessionConfiguration configuration,
                              std::shared_ptr<SessionDelegateWrapper> delegate);

    std::shared_ptr<platform::URLSession> session() override;
    std::shared_ptr<SessionDelegateWrapper> delegateWrapper() const override { return delegate_; }

private:
    const platform::URLSessionConfiguration configuration_;
    const std::shared_ptr<SessionDelegateWrapper> delegate_;
    std::mutex mutex_;
    std::shared_ptr<platform::URLSession> session_;
};

}  // namespace codrel::detail
