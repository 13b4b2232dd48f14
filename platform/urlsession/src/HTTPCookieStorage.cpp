#include "platform/urlsession/HTTPCookieStorage.h"

#include <algorithm>

namespace platform {

namespace {

bool sameIdentity(const HTTPCookie& a, const HTTPCookie& b) {
    return a.name == b.name && a.domain == b.domain && a.path == b.path;
}

// Replaces the cookie of the same name, domain and path, or adds it.
void put(std::vector<HTTPCookie>& jar, const HTTPCookie& cookie) {
    auto existing =
        std::find_if(jar.begin(), jar.end(), [&](const HTTPCookie& kept) { return sameIdentity(kept, cookie); });
    if (existing == jar.end()) {
        jar.push_back(cookie);
    } else {
        *existing = cookie;
    }
}

}  // namespace

std::shared_ptr<HTTPCookieStorage> HTTPCookieStorage::shared() {
    static const std::shared_ptr<HTTPCookieStorage> storage = create();
    return storage;
}

std::shared_ptr<HTTPCookieStorage> HTTPCookieStorage::create() {
    return std::shared_ptr<HTTPCookieStorage>(new HTTPCookieStorage());
}

void HTTPCookieStorage::setCookie(const HTTPCookie& cookie) {
    cookies_.with([&](std::vector<HTTPCookie>& jar) { put(jar, cookie); });
}

void HTTPCookieStorage::deleteCookie(const HTTPCookie& cookie) {
    cookies_.with([&](std::vector<HTTPCookie>& jar) {
        std::erase_if(jar, [&](const HTTPCookie& kept) { return sameIdentity(kept, cookie); });
    });
}

void HTTPCookieStorage::merge(const std::vector<HTTPCookie>& before, const std::vector<HTTPCookie>& after) {
    cookies_.with([&](std::vector<HTTPCookie>& jar) {
        for (const auto& old : before) {
            const bool kept = std::any_of(after.begin(), after.end(),
                                          [&](const HTTPCookie& now) { return sameIdentity(now, old); });
            if (!kept) {
                std::erase_if(jar, [&](const HTTPCookie& held) { return sameIdentity(held, old); });
            }
        }
        for (const auto& now : after) {
            if (std::find(before.begin(), before.end(), now) == before.end()) {
                put(jar, now);
            }
        }
    });
}

}  // namespace platform
