/*
 * Keeps a message as an ordered sequence of named entries, each holding a text, a list or a nested
 * section. The setters append and never replace, so a repeated name stays in the message and
 * lookups return the first match.
 */
#include "platform/systemvpn/service/ViciMessage.h"

namespace platform::systemvpn {

ViciMessage& ViciMessage::set(std::string name, std::string value) {
    entries_.push_back({std::move(name), std::move(value)});
    return *this;
}

ViciMessage& ViciMessage::setList(std::string name, List items) {
    entries_.push_back({std::move(name), std::move(items)});
    return *this;
}

ViciMessage& ViciMessage::setSection(std::string name, ViciMessage section) {
    entries_.push_back({std::move(name), std::move(section)});
    return *this;
}

// An entry with the right name but another kind of content is passed over, so a list "x" does not
// hide a later text "x". The pointer refers into the message and must not outlive it.
template <typename T>
const T* ViciMessage::find(std::string_view name) const {
    for (const auto& entry : entries_) {
        if (entry.name != name) continue;
        if (const auto* content = std::get_if<T>(&entry.content)) return content;
    }
    return nullptr;
}

const std::string* ViciMessage::value(std::string_view name) const { return find<std::string>(name); }
const ViciMessage::List* ViciMessage::list(std::string_view name) const { return find<List>(name); }
const ViciMessage* ViciMessage::section(std::string_view name) const { return find<ViciMessage>(name); }

bool operator==(const ViciMessage& left, const ViciMessage& right) { return left.entries_ == right.entries_; }

}  // namespace platform::systemvpn
