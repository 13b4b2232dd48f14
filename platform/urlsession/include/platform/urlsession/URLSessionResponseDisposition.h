#pragma once

namespace platform {

// The answer to a data task's response: go on, or cancel the task (-999).
enum class URLSessionResponseDisposition { cancel, allow, becomeDownload, becomeStream };

}  // namespace platform
