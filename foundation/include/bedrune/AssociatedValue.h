#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <type_traits>

#include "bedrune/ObjectSideTable.h"
#include "platform/describe/Describe.h"
#include "platform/error/Fatal.h"

namespace bedrune {

namespace detail {

template <class T>
struct IsSharedPointer : std::false_type {};
template <class T>
struct IsSharedPointer<std::shared_ptr<T>> : std::true_type {};

inline std::string hexAddress(const void* address) {
    std::ostringstream text;
    text << "0x" << std::hex << reinterpret_cast<std::uintptr_t>(address);
    return text.str();
}

// The attached value's text for the message of a fatal stop.
template <class T>
std::function<std::string()> describer(const T& value) {
    if constexpr (platform::Describable<T>) {
        return [value] { return platform::describe(value); };
    } else if constexpr (IsSharedPointer<T>::value) {
        return [address = static_cast<const void*>(value.get())] { return hexAddress(address); };
    } else {
        return [] { return std::string("a value without a text form"); };
    }
}

}  // namespace detail

// Runs the block under the object's recursive monitor: the same thread may enter it again, and
// the monitor is left when the block returns or throws. Returns the block's value.
template <class Object, class Block>
std::invoke_result_t<Block&> synchronized(const std::shared_ptr<Object>& lock, Block&& block) {
    const auto entry = ObjectSideTable::shared().entry(lock);
    std::lock_guard guard(entry->monitor);
    return std::invoke(block);
}

// The value attached to the object under `key` (an address its one user owns, as a rule of a
// variable of its own). The first call for an object and key makes it with `defaultValue`, under
// the object's monitor, so two threads asking at once get one value, made once. A value of
// another type under the key is a programming error and a fatal stop.
template <class Object, class MakeDefault>
std::decay_t<std::invoke_result_t<MakeDefault&>> associatedValue(const std::shared_ptr<Object>& object,
                                                                 const void* key,
                                                                 MakeDefault&& defaultValue) {
    using T = std::decay_t<std::invoke_result_t<MakeDefault&>>;
    const auto entry = ObjectSideTable::shared().entry(object);
    std::lock_guard guard(entry->monitor);  // the monitor of synchronized(object, …)
    if (auto found = entry->values.find(key); found != entry->values.end()) {
        if (const T* value = std::any_cast<T>(&found->second.value)) return *value;
        platform::fatal("Unexpected: different kind of value already exists for key '" +
                        detail::hexAddress(key) + "': " + found->second.describe());
    }
    T value = std::invoke(defaultValue);
    entry->values.emplace(key, ObjectSideTable::Attached{value, detail::describer(value)});
    return value;
}

}  // namespace bedrune
