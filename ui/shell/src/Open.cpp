/*
 * Passes web and mail addresses to a replaceable opener function and reports on the main queue
 * whether they opened. open() filters through openableAddress first, and a refused address
 * completes with false without reaching the opener. The opener sits in one mutex-guarded slot that
 * open() reads and exchangeURLOpener() replaces.
 */
#include "facetta/Open.h"

#include <mutex>

#include "platform/base/ControlCharacters.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/urlsession/URL.h"

namespace facetta {
namespace {

struct OpenerSlot {
    std::mutex mutex;
    URLOpenerFunction opener = platform::openURL;
};

OpenerSlot& slot() {
    static OpenerSlot slot;
    return slot;
}

// What may leave for the desktop: a web page over https, or a mail draft. Anything else (local
// files, scripts, other schemes) could run or reveal something on this machine.
std::optional<std::string> openableAddress(const std::string& address) {
    if (platform::hasControlCharacter(address)) return std::nullopt;
    // The prefix match is case-sensitive, so "Mailto:" goes on to the https check and is refused
    // there.
    if (address.starts_with("mailto:")) return address;
    const auto url = platform::URL::parse(address);
    if (!url || url->scheme() != "https" || url->host().empty()) return std::nullopt;
    return url->absoluteString();
}

void completeOnMain(std::function<void(bool)> completion, bool opened) {
    if (!completion) return;
    platform::DispatchQueue::main()->async(
        [completion = std::move(completion), opened] { completion(opened); });
}

}  // namespace

void open(const std::string& address, std::function<void(bool)> completion) {
    const auto openable = openableAddress(address);
    if (!openable) {
        completeOnMain(std::move(completion), false);
        return;
    }
    URLOpenerFunction opener;
    {
        std::lock_guard lock(slot().mutex);
        // Copied so that the call happens after the lock is released: an opener that itself calls
        // open() or exchangeURLOpener() would otherwise block on this non-recursive mutex.
        opener = slot().opener;
    }
    opener(*openable, [completion = std::move(completion)](platform::URLOpenResult result) mutable {
        // Only a result holding 0 counts as opened; an error or another code reports false.
        completeOnMain(std::move(completion), result.has_value() && *result == 0);
    });
}

void openWithoutActivation(const std::string& address) { open(address); }

URLOpenerFunction exchangeURLOpener(URLOpenerFunction opener) {
    std::lock_guard lock(slot().mutex);
    // Returns the replaced opener so that a caller can put it back later.
    return std::exchange(slot().opener, std::move(opener));
}

}  // namespace facetta
