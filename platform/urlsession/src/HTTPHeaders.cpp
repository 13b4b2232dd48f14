#include "platform/urlsession/HTTPHeaders.h"

#include <algorithm>

namespace platform {

namespace {

char lowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lowerASCII(x) == lowerASCII(y); });
}

HTTPHeaders::HTTPHeaders(std::initializer_list<Field> fields) : fields_(fields) {}

void HTTPHeaders::add(std::string name, std::string value) {
    fields_.push_back(Field{std::move(name), std::move(value)});
}

void HTTPHeaders::set(std::string name, std::string value) {
    auto first = std::find_if(fields_.begin(), fields_.end(),
                              [&](const Field& field) { return equalsIgnoringASCIICase(field.name, name); });
    if (first == fields_.end()) {
        add(std::move(name), std::move(value));
        return;
    }
    first->name = std::move(name);
    first->value = std::move(value);
    const std::string& kept = first->name;
    const auto index = first - fields_.begin();
    fields_.erase(
        std::remove_if(fields_.begin() + index + 1, fields_.end(),
                       [&](const Field& field) { return equalsIgnoringASCIICase(field.name, kept); }),
        fields_.end());
}

void HTTPHeaders::remove(std::string_view name) {
    std::erase_if(fields_, [&](const Field& field) { return equalsIgnoringASCIICase(field.name, name); });
}

std::optional<std::string> HTTPHeaders::value(std::string_view name) const {
    std::optional<std::string> joined;
    for (const auto& field : fields_) {
        if (!equalsIgnoringASCIICase(field.name, name)) {
            continue;
        }
        if (joined) {
            *joined += ", ";
            *joined += field.value;
        } else {
            joined = field.value;
        }
    }
    return joined;
}

bool HTTPHeaders::contains(std::string_view name) const {
    return std::any_of(fields_.begin(), fields_.end(),
                       [&](const Field& field) { return equalsIgnoringASCIICase(field.name, name); });
}

std::vector<HTTPHeaders::Field> HTTPHeaders::merged() const {
    std::vector<Field> result;
    for (const auto& field : fields_) {
        auto existing = std::find_if(result.begin(), result.end(), [&](const Field& seen) {
            return equalsIgnoringASCIICase(seen.name, field.name);
        });
        if (existing == result.end()) {
            result.push_back(field);
        } else {
            existing->value += ", ";
            existing->value += field.value;
        }
    }
    return result;
}

}  // namespace platform
