/*
 * Keeps secrets in a vector and answers the calls of a secret store from it. Each overridden call
 * takes the lock, then goes through begin(), which counts it and may supply a failure, and only
 * then touches the items. The private helpers take no lock themselves, since the mutex is not
 * recursive and their callers already hold it. A made-up clock that moves one second per change
 * dates the items.
 */
#include "bedrune_testing/FakeSecretStore.h"

#include <algorithm>

namespace bedrune {

namespace {

// Code 2 sets a missing item apart from failure(), which uses code 1.
platform::Error noSuchItem(const std::string& id) {
    return platform::Error("bedrune.FakeSecretStore", 2, "No item " + id);
}

}  // namespace

std::shared_ptr<FakeSecretStore> FakeSecretStore::create() {
    return std::make_shared<FakeSecretStore>(Private{});
}

platform::Error FakeSecretStore::failure() {
    return platform::Error("bedrune.FakeSecretStore", 1, "The fake store refused the call");
}

void FakeSecretStore::failCalls(Call call, std::optional<platform::Error> error) {
    std::lock_guard lock(mutex_);
    if (error) {
        // Replaces an error set earlier for the same kind of call. Unlike operator[], it needs no
        // default-constructed Error.
        failures_.insert_or_assign(call, *error);
    } else {
        failures_.erase(call);
    }
}

std::string FakeSecretStore::addItem(const std::string& label, const Attributes& attributes,
                                     const Bytes& secret) {
    // Bypasses begin(), so placing an item is neither counted nor made to fail.
    std::lock_guard lock(mutex_);
    return store(label, attributes, secret).id;
}

// The reference points into items_ and holds only until the vector next changes; both callers copy
// from it before they release the lock.
const SecretStore::Item& FakeSecretStore::store(const std::string& label, const Attributes& attributes,
                                                const Bytes& secret) {
    const auto now = nextChange();
    items_.push_back({Item{"fake:" + std::to_string(nextId_++), label, attributes, now, now}, secret});
    return items_.back().item;
}

std::chrono::system_clock::time_point FakeSecretStore::nextChange() {
    // The first change falls one second after the clock's epoch. With two items created at 1 s and
    // 2 s, a new secret for the first sets its modified time to 3 s, so no two items share one.
    lastChange_ += std::chrono::seconds(1);
    return lastChange_;
}

std::vector<FakeSecretStore::StoredItem> FakeSecretStore::items() const {
    std::lock_guard lock(mutex_);
    return items_;
}

std::size_t FakeSecretStore::calls(Call call) const {
    std::lock_guard lock(mutex_);
    auto count = calls_.find(call);
    // A kind never called has no entry in the map and gives 0.
    return count == calls_.end() ? 0 : count->second;
}

std::optional<platform::Error> FakeSecretStore::begin(Call call) {
    // Counted before the failure is looked up, so refused calls count too.
    ++calls_[call];
    auto failure = failures_.find(call);
    if (failure == failures_.end()) return std::nullopt;
    return failure->second;
}

std::vector<FakeSecretStore::StoredItem>::iterator FakeSecretStore::itemWithId(const std::string& id) {
    return std::find_if(items_.begin(), items_.end(),
                        [&](const StoredItem& stored) { return stored.item.id == id; });
}

std::vector<SecretStore::Item> FakeSecretStore::matching(const Attributes& attributes) const {
    std::vector<Item> found;
    for (const auto& stored : items_) {
        // Attributes the item has beyond the given ones don't matter: {a: 1} finds an item with
        // {a: 1, b: 2} but not one with only {b: 2}. With no attributes given, every item matches.
        const bool matches = std::all_of(attributes.begin(), attributes.end(), [&](const auto& attribute) {
            auto own = stored.item.attributes.find(attribute.first);
            return own != stored.item.attributes.end() && own->second == attribute.second;
        });
        if (matches) found.push_back(stored.item);
    }
    return found;
}

std::expected<std::vector<SecretStore::Item>, platform::Error> FakeSecretStore::search(
    const Attributes& attributes) {
    std::lock_guard lock(mutex_);
    if (auto failure = begin(Call::search)) return std::unexpected(*failure);
    return matching(attributes);
}

std::expected<std::optional<SecretStore::Bytes>, platform::Error> FakeSecretStore::lookup(
    const Attributes& attributes) {
    std::lock_guard lock(mutex_);
    if (auto failure = begin(Call::lookup)) return std::unexpected(*failure);
    auto found = matching(attributes);
    // Finding nothing is a success with an empty value, whereas secret() reports an unknown id as
    // an error.
    if (found.empty()) return std::nullopt;
    // The result needs no check against end(): the id comes from a copy of a stored item, and the
    // lock has been held since that copy was made.
    return itemWithId(platform::mostRecentlyModified(found)->id)->secret;
}

std::expected<SecretStore::Bytes, platform::Error> FakeSecretStore::secret(const std::string& id) {
    std::lock_guard lock(mutex_);
    if (auto failure = begin(Call::secret)) return std::unexpected(*failure);
    auto stored = itemWithId(id);
    if (stored == items_.end()) return std::unexpected(noSuchItem(id));
    return stored->secret;
}

std::expected<SecretStore::Item, platform::Error> FakeSecretStore::createItem(const std::string& label,
                                                                              const Attributes& attributes,
                                                                              const Bytes& secret) {
    std::lock_guard lock(mutex_);
    if (auto failure = begin(Call::createItem)) return std::unexpected(*failure);
    return store(label, attributes, secret);
}

std::expected<void, platform::Error> FakeSecretStore::setSecret(const std::string& id, const Bytes& secret) {
    std::lock_guard lock(mutex_);
    if (auto failure = begin(Call::setSecret)) return std::unexpected(*failure);
    auto stored = itemWithId(id);
    if (stored == items_.end()) return std::unexpected(noSuchItem(id));
    stored->secret = secret;
    // Only a change that succeeds moves the clock; a refused call or an unknown id returns before
    // this. The creation time stays as it was.
    stored->item.modified = nextChange();
    return {};
}

std::expected<void, platform::Error> FakeSecretStore::deleteItem(const std::string& id) {
    std::lock_guard lock(mutex_);
    if (auto failure = begin(Call::deleteItem)) return std::unexpected(*failure);
    auto stored = itemWithId(id);
    if (stored == items_.end()) return std::unexpected(noSuchItem(id));
    // Later items move up, which keeps the order of creation. Ids are not reused, as nextId_ only
    // grows.
    items_.erase(stored);
    return {};
}

}  // namespace bedrune
