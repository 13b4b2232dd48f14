#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::systemvpn {

// One message of charon's control interface: a tree of named entries in the order they were
// added. An entry is a value (bytes, kept in a string), a list of values, or a section, which is
// itself a message. Names are unique within a section by the interface's rules; the builder does
// not check that, the reader takes the first of a name.
class ViciMessage {
public:
    struct Entry;
    using List = std::vector<std::string>;

    ViciMessage& set(std::string name, std::string value);
    ViciMessage& setList(std::string name, List items);
    ViciMessage& setSection(std::string name, ViciMessage section);

    // The first entry of that name and kind, or null.
    const std::string* value(std::string_view name) const;
    const List* list(std::string_view name) const;
    const ViciMessage* section(std::string_view name) const;

    const std::vector<Entry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

    friend bool operator==(const ViciMessage&, const ViciMessage&);

private:
    template <typename T>
    const T* find(std::string_view name) const;

    std::vector<Entry> entries_;
};

struct ViciMessage::Entry {
    std::string name;
    std::variant<std::string, List, ViciMessage> content;

    friend bool operator==(const Entry&, const Entry&) = default;
};

}  // namespace platform::systemvpn
