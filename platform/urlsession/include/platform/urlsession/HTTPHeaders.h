#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// HTTP header fields in the order received, names spelled as received. Lookup ignores letter
// case (ASCII); a field that occurs several times reads as its values joined with ", ".
class HTTPHeaders {
public:
    struct Field {
        std::string name;
        std::string value;

        friend bool operator==(const Field&, const Field&) = default;
    };

    HTTPHeaders() = default;
    HTTPHeaders(std::initializer_list<Field> fields);

    // Appends a field; an existing field of the same name stays.
    void add(std::string name, std::string value);
    // Replaces every field of that name by one with this spelling and value, at the place of
    // the first one (at the end when there was none).
    void set(std::string name, std::string value);
    void remove(std::string_view name);

    std::optional<std::string> value(std::string_view name) const;
    bool contains(std::string_view name) const;

    // Every field as received, repeated ones included.
    const std::vector<Field>& fields() const { return fields_; }
    // One entry per distinct name (first spelling, joined values), in order of first occurrence.
    std::vector<Field> merged() const;

    std::size_t size() const { return fields_.size(); }
    bool empty() const { return fields_.empty(); }

    friend bool operator==(const HTTPHeaders&, const HTTPHeaders&) = default;

private:
    std::vector<Field> fields_;
};

// ASCII case-insensitive equality of two header names (or host names).
bool equalsIgnoringASCIICase(std::string_view a, std::string_view b);

}  // namespace platform
