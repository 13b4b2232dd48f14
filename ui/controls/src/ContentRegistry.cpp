/*
 * Keeps one shared table of content builders, keyed by bundle identifier and name, and hands them
 * out as Nib values that the caller instantiates. The mutex covers access to the table only, so
 * building content happens after the lock is released.
 */
#include "facetta/ContentRegistry.h"

#include <QWidget>

namespace facetta {

ContentRegistry& ContentRegistry::shared() {
    static ContentRegistry registry;
    return registry;
}

void ContentRegistry::add(std::optional<std::string> bundleIdentifier, std::string name, ContentBuilder builder) {
    std::lock_guard lock(mutex_);
    // Adding under a key already in use replaces the earlier builder.
    builders_[Key{std::move(bundleIdentifier), std::move(name)}] = std::move(builder);
}

void ContentRegistry::remove(const std::optional<std::string>& bundleIdentifier, const std::string& name) {
    std::lock_guard lock(mutex_);
    builders_.erase(Key{bundleIdentifier, name});
}

std::optional<Nib> ContentRegistry::find(const std::optional<std::string>& bundleIdentifier,
                                         std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto found = builders_.find(Key{bundleIdentifier, std::string(name)});
    // An entry with an empty builder counts as absent, so a Nib handed out here has something to
    // call.
    if (found == builders_.end() || !found->second) return std::nullopt;
    return Nib{std::string(name), found->second};
}

std::optional<Nib> Nib::named(std::string_view name, const std::optional<std::string>& bundleIdentifier) {
    return ContentRegistry::shared().find(bundleIdentifier, name);
}

std::unique_ptr<QWidget> ViewLoader::loadFirstNamed(std::string_view name) {
    const auto nib = Nib::named(name, std::nullopt);
    if (!nib) return nullptr;
    std::unique_ptr<QObject> first = nib->instantiate(nullptr);
    auto* view = qobject_cast<QWidget*>(first.get());
    if (view == nullptr) return nullptr;
    // Ownership is given up only after the cast succeeds; on the failing path above, first still
    // deletes the object.
    first.release();
    return std::unique_ptr<QWidget>(view);
}

}  // namespace facetta
