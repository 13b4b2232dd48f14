#include "platform/urlsession/HTTPCookieStorage.h"

#include <algorithm>

namespace platform {

namespace {

bool sameIdentity(const HTTPCookie& a, const HTTPCookie& b) {
    return a.name == b.name && a.domain == b.domain && a.path == b.path;
}

}  // namespace

std::shared_ptr<HTTPCookieStorage> HTTPCookieStorage::shared() {
    static const std::shared_ptr<HTTPCookieStorage> storage = create();
    return storage;
}

std::shared_ptr<HTTPCookieStorage> HTTPCookieStorage::create() {
    return std::shared_ptr<HTTPCookieStorage>(new HTTPCookieStorage());
}

std::vector<HTTPCookie> HTTPCookieStorage::cookies() const {
    std::lock_guard lock(mutex_);
    return cookies_;
}

void HTTPCookieStorage::setCookie(const HTTPCookie& cookie) {
    std::lock_guard lock(mutex_);
    auto existing = std::find_if(cookies_.begin(), cookies_.end(),
                                 [&](const HTTPCookie& kept) { return sameIdentity(kept, cookie); });
    if (existing == cookies_.end()) {
        cookies_.push_back(cookie);
    } else {
        *existing = cookie;
    }
}

void HTTPCookieStorage::deleteCookie(const HTTPCookie& cookie) {
    std::lock_guard lock(mutex_);
    std::erase_if(cookies_, [&](const HTTPCookie& kept) { return sameIdentity(kept, cookie); });
}

void HTTPCookieStorage::removeAll() {
    std::lock_guard lock(mutex_);
    cookies_.clear();
}

void HTTPCookieStorage::merge(const std::vector<HTTPCookie>& before, const std::vector<HTTPCookie>& after) {
    std::lock_guard lock(mutex_);
    for (const auto& old : before) {
        const bool kept = std::any_of(after.begin(), after.end(),
                                      [&](const HTTPCookie& now) { return sameIdentity(now, old); });
        if (!kept) {
            std::erase_if(cookies_, [&](const HTTPCookie& jar) { return sameIdentity(jar, old); });
        }
    }
    for (const auto& now : after) {
        const bool unchanged = std::find(before.begin(), before.end(), now) != before.end();
        if (unchanged) {
            continue;
        }
        auto existing = std::find_if(cookies_.begin(), cookies_.end(),
                                     [&](const HTTPCookie& jar) { return sameIdentity(jar, now); });
        if (existing == cookies_.end()) {
            cookies_.push_back(now);
        } else {
            *existing = now;
        }
    }
}

}  // namespace platform
