#pragma once

namespace platform {

// The answer to an authentication challenge. For a server-trust challenge: `useCredential`
// accepts the server, `performDefaultHandling` leaves it to the standard verification (whose
// failure ends the task with -1202), and the two others refuse it (the task ends with -999).
enum class URLSessionAuthChallengeDisposition {
    useCredential,
    performDefaultHandling,
    cancelAuthenticationChallenge,
    rejectProtectionSpace,
};

}  // namespace platform
