/*
 * Passes errors to the handler in place at the time of the call, and drops them when there is
 * none. One shared instance serves the whole process.
 */
#include "parlon/ExceptionHandlerProxy.h"

namespace parlon {

std::shared_ptr<ExceptionHandlerProxy> ExceptionHandlerProxy::shared() {
    static const auto instance = std::make_shared<ExceptionHandlerProxy>(Private());
    return instance;
}

void ExceptionHandlerProxy::handle(const platform::Error& error, const UserInfo& userInfo) {
    if (const auto live = handler()) live->handle(error, userInfo);
}

void ExceptionHandlerProxy::handle(const platform::Error& error) {
    if (const auto live = handler()) live->handle(error);
}

}  // namespace parlon
