#pragma once

#include <memory>

#include "parlon/ExceptionHandling.h"
#include "platform/base/Guarded.h"

namespace parlon {

// The library's one way to the program's exception handler: reports are forwarded to the
// handler installed last, held weakly, and dropped while there is none or after it is gone.
class ExceptionHandlerProxy final : public ExceptionHandling {
    struct Private {
        explicit Private() = default;
    };

public:
    // Made on first use.
    static std::shared_ptr<ExceptionHandlerProxy> shared();

    explicit ExceptionHandlerProxy(Private) {}

    std::shared_ptr<ExceptionHandling> handler() const { return handler_.get().lock(); }
    void setHandler(std::weak_ptr<ExceptionHandling> handler) { handler_.set(std::move(handler)); }

    void handle(const platform::Error& error, const UserInfo& userInfo) override;
    void handle(const platform::Error& error) override;

private:
    platform::Guarded<std::weak_ptr<ExceptionHandling>> handler_;
};

}  // namespace parlon
