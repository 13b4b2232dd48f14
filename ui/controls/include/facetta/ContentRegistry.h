#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "facetta/FrameworkBundle.h"

namespace facetta {

// Makes the top-level object of a view's content (no parent: the caller takes it), builds its
// children and sets the owner's outlets, which are plain members. The owner may be null.
using ContentBuilder = std::function<std::unique_ptr<QObject>(QObject* owner)>;

// A registered content, the stand-in for a nib: its name and builder.
struct Nib {
    std::string name;
    ContentBuilder builder;

    std::unique_ptr<QObject> instantiate(QObject* owner) const { return builder(owner); }

    // Exactly that name in that bundle (none: the main bundle); none when nothing is registered.
    static std::optional<Nib> named(std::string_view name, const std::optional<std::string>& bundleIdentifier);
    // The content named after the class, in the interface library's bundle.
    template <class T>
    static std::optional<Nib> forClass() {
        return named(T::kTypeName, std::string(kFrameworkBundleIdentifier));
    }
};

// Stands in for the nibs of the bundles: per bundle identifier (none: the main bundle) and name
// (the bare class name), one builder. Contents are registered at start; look-ups happen on the
// GUI thread, where their builders run.
class ContentRegistry {
public:
    static ContentRegistry& shared();

    // Replaces what was registered under that bundle and name.
    void add(std::optional<std::string> bundleIdentifier, std::string name, ContentBuilder builder);
    void remove(const std::optional<std::string>& bundleIdentifier, const std::string& name);

    std::optional<Nib> find(const std::optional<std::string>& bundleIdentifier, std::string_view name) const;

private:
    using Key = std::pair<std::optional<std::string>, std::string>;
    mutable std::mutex mutex_;
    std::map<Key, ContentBuilder, std::less<>> builders_;
};

// Takes the first view out of a content of the main bundle: none when nothing is registered under
// the name or its top-level object is not a widget.
struct ViewLoader {
    static std::unique_ptr<QWidget> loadFirstNamed(std::string_view name);
};

}  // namespace facetta
