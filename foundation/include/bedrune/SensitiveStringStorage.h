#pragma once

#include <functional>
#include <optional>
#include <string>

namespace bedrune {

// A store of secret texts by key. Absence means there is no entry; assigning absence deletes it.
class SensitiveStringStorage {
public:
    virtual ~SensitiveStringStorage() = default;

    // The text subscript: read and assign.
    virtual std::optional<std::string> text(const std::string& key) = 0;
    virtual void setText(const std::string& key, const std::optional<std::string>& value) = 0;

    // Reads the entry, lets `change` edit it, then assigns the result.
    void modifyText(const std::string& key, const std::function<void(std::optional<std::string>&)>& change) {
        std::optional<std::string> value = text(key);
        change(value);
        setText(key, value);
    }
};

}  // namespace bedrune
