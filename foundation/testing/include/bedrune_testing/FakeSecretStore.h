#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bedrune/SecretStore.h"

namespace bedrune {

// A SecretStore in memory whose calls can be made to fail, one kind of call at a time. Search
// matches as the Secret Service does: an item matches when its attributes include every given
// one, and items of the same attributes may be many. Items keep their order of creation. Each
// change (creation or new secret) happens one second after the one before, so the order of
// changes is plain from the items' times.
class FakeSecretStore : public SecretStore {
    struct Private {
        explicit Private() = default;
    };

public:
    enum class Call { search, lookup, secret, createItem, setSecret, deleteItem };

    struct StoredItem {
        Item item;
        Bytes secret;
    };

    static std::shared_ptr<FakeSecretStore> create();

    explicit FakeSecretStore(Private) {}

    // Every later call of that kind fails with the error, until cleared with nothing.
    void failCalls(Call call, std::optional<platform::Error> error);
    // The error the fake uses when a test has no particular one in mind.
    static platform::Error failure();

    // Puts an item in place directly, as another program (or an earlier run) would have.
    std::string addItem(const std::string& label, const Attributes& attributes, const Bytes& secret);
    std::vector<StoredItem> items() const;
    // How many calls of that kind were made, failed ones included.
    std::size_t calls(Call call) const;

    std::expected<std::vector<Item>, platform::Error> search(const Attributes& attributes) override;
    std::expected<std::optional<Bytes>, platform::Error> lookup(const Attributes& attributes) override;
    std::expected<Bytes, platform::Error> secret(const std::string& id) override;
    std::expected<Item, platform::Error> createItem(const std::string& label, const Attributes& attributes,
                                                    const Bytes& secret) override;
    std::expected<void, platform::Error> setSecret(const std::string& id, const Bytes& secret) override;
    std::expected<void, platform::Error> deleteItem(const std::string& id) override;

private:
    // Counts the call; the error it must fail with, if any. Called with the lock held.
    std::optional<platform::Error> begin(Call call);
    const Item& store(const std::string& label, const Attributes& attributes, const Bytes& secret);
    std::vector<StoredItem>::iterator itemWithId(const std::string& id);
    std::vector<Item> matching(const Attributes& attributes) const;
    std::chrono::system_clock::time_point nextChange();

    mutable std::mutex mutex_;
    std::vector<StoredItem> items_;
    std::map<Call, platform::Error> failures_;
    std::map<Call, std::size_t> calls_;
    std::uint64_t nextId_ = 1;
    std::chrono::system_clock::time_point lastChange_{};
};

}  // namespace bedrune
