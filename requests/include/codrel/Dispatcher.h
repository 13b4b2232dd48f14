#pragma once

#include <concepts>
#include <memory>

#include "codrel/EndPoint.h"
#include "codrel/NetworkConfigurable.h"
#include "codrel/ResponseHandlers.h"
#include "platform/urlsession/URLSessionTask.h"

namespace codrel {

// What a dispatcher offers: its route type, its resolver, its configuration and the raw
// `dispatch` (the decoding forms are templates of the adopter, see `DefaultDispatcher`).
template <class D>
concept Dispatcher = std::derived_from<typename D::EndPointType, EndPoint> &&
    requires(D& dispatcher, const typename D::EndPointType& route, RawSuccessHandler success,
             ErrorHandler error) {
    typename D::ResponseResolverType;
    { dispatcher.configuration() } -> std::convertible_to<std::shared_ptr<NetworkConfigurable>>;
    { dispatcher.dispatch(route, success, error) } -> std::same_as<std::shared_ptr<platform::URLSessionTask>>;
};

}  // namespace codrel
