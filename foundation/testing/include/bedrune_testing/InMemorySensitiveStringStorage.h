#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bedrune/SensitiveStringStorage.h"

namespace bedrune {

// A SensitiveStringStorage in memory, for tests of code that keeps secrets; safe to use from
// several threads.
class InMemorySensitiveStringStorage : public SensitiveStringStorage {
    struct Private {
        explicit Private() = default;
    };

public:
    static std::shared_ptr<InMemorySensitiveStringStorage> create(
        std::map<std::string, std::string> entries = {});

    InMemorySensitiveStringStorage(Private, std::map<std::string, std::string> entries)
        : entries_(std::move(entries)) {}

    std::optional<std::string> text(const std::string& key) override;
    void setText(const std::string& key, const std::optional<std::string>& value) override;

    // Everything stored, by key.
    std::map<std::string, std::string> entries() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> entries_;
};

}  // namespace bedrune
