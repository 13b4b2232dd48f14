#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "codrel/DataResponseWrapper.h"
#include "codrel/ErrorWrapper.h"
#include "platform/urlsession/URLSessionTask.h"

namespace parlon {

// The handler shapes of the executors' methods. An empty function is an absent handler.
// The completion gets the route's model (absent when no envelope decoded) and the header fields.
template <class T>
using ExecutorCompletion = codrel::DataResponseWrapper::Handler<T>;
// The error, the error body's items (absent when the body was no error shell) and the header
// fields (absent when there was no response).
using ExecutorErrorHandler = codrel::ErrorWrapper::Handler;
// The started task; none when the request could not be built or was refused.
using ExecutorTask = std::shared_ptr<platform::URLSessionTask>;

}  // namespace parlon
