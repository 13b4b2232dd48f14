/*
 * Keeps secrets under string keys as items in a SecretStore and finds them by attributes built
 * from the manager's settings. query gives the attributes a new item is made with; identity gives
 * the looser set used to search. Several items may share an identity, so write settles on one and
 * deletes the rest, while reads take the most recently modified. write, remove and insertReference
 * hold the identity's lock from search to change. Items also carry a random reference, by which
 * they can be read, checked or removed without naming service or key.
 */
#include "bedrune/KeychainManager.h"

#include <algorithm>
#include <iostream>
#include <tuple>

#include "bedrune/UUIDString.h"
#include "KeychainWriteLocks.h"
#include "SecretServiceStore.h"
#include "platform/base/UTF8.h"
#include "platform/error/Fatal.h"
#include "platform/keychain/KeychainSchema.h"

namespace bedrune {

namespace {

using Schema = platform::KeychainSchema;

// For settings the manager cannot work without: an absent one stops in platform::fatal with its
// name.
template <typename T>
T required(std::optional<T> value, std::string_view name) {
    if (!value) platform::fatal("KeychainManager: the settings have no " + std::string(name));
    return std::move(*value);
}

// Bytes that are not valid UTF-8 count as no text, the same as absent bytes.
std::optional<std::string> textOf(const std::optional<std::vector<std::uint8_t>>& bytes) {
    if (!bytes || !platform::isValidUTF8(*bytes)) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::string attribute(std::string_view name) { return std::string(name); }

}  // namespace

std::shared_ptr<KeychainManager> KeychainManager::create(const KeychainSettings& settings) {
    return create(settings, SecretServiceStore::create());
}

std::shared_ptr<KeychainManager> KeychainManager::create(const KeychainSettings& settings,
                                                         std::shared_ptr<SecretStore> store) {
    return std::make_shared<KeychainManager>(Private{}, settings, std::move(store));
}

std::shared_ptr<KeychainManager> KeychainManager::with(
    const std::function<void(KeychainSettings&)>& configure) {
    return create(*KeychainSettings::with(configure));
}

std::shared_ptr<KeychainManager> KeychainManager::with(
    const std::function<void(KeychainSettings&)>& configure, std::shared_ptr<SecretStore> store) {
    return create(*KeychainSettings::with(configure), std::move(store));
}

// The access group is the one setting that may be missing; find then looks for items without a
// group.
KeychainManager::KeychainManager(Private, const KeychainSettings& settings,
                                 std::shared_ptr<SecretStore> store)
    : store_(std::move(store)),
      service_(required(settings.service(), "service")),
      accessGroup_(settings.accessGroup()),
      synchronizable_(required(settings.synchronizable(), "synchronizable")),
      accessibility_(required(settings.accessibility(), "accessibility")) {}

std::string KeychainManager::service() const { return service_.get(); }

void KeychainManager::setService(std::string service) { service_.set(std::move(service)); }

std::optional<std::string> KeychainManager::accessGroup() const { return accessGroup_.get(); }

void KeychainManager::setAccessGroup(std::optional<std::string> accessGroup) {
    accessGroup_.set(std::move(accessGroup));
}

bool KeychainManager::synchronizable() const { return synchronizable_.get(); }

void KeychainManager::setSynchronizable(bool synchronizable) { synchronizable_.set(synchronizable); }

Accessibility KeychainManager::accessibility() const { return accessibility_.get(); }

void KeychainManager::setAccessibility(Accessibility accessibility) { accessibility_.set(accessibility); }

// Without an account the attributes cover the whole service. With matchingAnySynchronizable the
// attribute is left out, so items match whether it is "true" or "false".
SecretStore::Attributes KeychainManager::query(const std::optional<std::string>& account,
                                               bool matchingAnySynchronizable) const {
    SecretStore::Attributes attributes{
        {attribute(Schema::securityClass), attribute(kSecClassGenericPassword)},
        {attribute(Schema::service), service()},
        {attribute(Schema::accessible), attribute(accessibility().constant())}};
    if (!matchingAnySynchronizable)
        attributes[attribute(Schema::synchronizable)] = synchronizable() ? "true" : "false";
    if (auto group = accessGroup()) attributes[attribute(Schema::accessGroup)] = *group;
    if (account) attributes[attribute(Schema::account)] = *account;
    return attributes;
}

// Leaves out accessibility and synchronizable, so items made before setAccessibility or
// setSynchronizable was called are still found and not doubled.
SecretStore::Attributes KeychainManager::identity(const std::optional<std::string>& account) const {
    SecretStore::Attributes attributes = query(account, true);
    attributes.erase(attribute(Schema::accessible));
    return attributes;
}

std::expected<KeychainManager::Items, platform::Error> KeychainManager::find(
    const SecretStore::Attributes& identity) {
    auto found = store_->search(identity);
    if (!found) return std::unexpected(found.error());
    // A search cannot ask for an attribute to be absent.
    const std::string group = attribute(Schema::accessGroup);
    // The store returns items that have at least the given attributes, so a search without a group
    // also brings those of groups; they are dropped here.
    if (!identity.contains(group)) {
        std::erase_if(*found, [&](const SecretStore::Item& item) { return item.attributes.contains(group); });
    }
    return found;
}

std::expected<SecretStore::Item, platform::Error> KeychainManager::create(
    const SecretStore::Attributes& attributes, const Bytes& value) {
    SecretStore::Attributes withReference = attributes;
    // A new UUID for each item, which dataRef and insertReference hand out as the item's
    // reference.
    withReference[attribute(Schema::reference)] = randomUUIDString();
    const std::string label =
        withReference[attribute(Schema::service)] + "/" + withReference[attribute(Schema::account)];
    return store_->createItem(label, withReference, value);
}

// Succeeds when none of the items is left, no matter who deleted them. An empty list is a success
// too.
bool KeychainManager::deleteAll(const Items& items, const SecretStore::Attributes& identity) {
    std::vector<std::string> failed;
    for (const auto& item : items) {
        if (!store_->deleteItem(item.id)) failed.push_back(item.id);
    }
    if (failed.empty()) return true;
    // A writer in another process may have deleted the same duplicate first.
    auto left = find(identity);
    // Other items under the identity do not matter here, only those whose deletion failed. If the
    // second search fails, the answer is false.
    return left && std::none_of(left->begin(), left->end(), [&](const SecretStore::Item& item) {
               return std::find(failed.begin(), failed.end(), item.id) != failed.end();
           });
}

// Creates the item or replaces its secret, and removes duplicates on the way. An existing item
// gets only a new secret; its attributes are not rewritten, so changed settings apply to newly
// made items.
bool KeychainManager::write(const std::string& key, const Bytes& value) {
    const auto keyIdentity = identity(key);
    const auto lock = detail::lockForWriting(keyIdentity);
    // An item can vanish while this writer looks at it: a writer in another process deletes a
    // duplicate it saw, and the search that was listing it, or the write that picked it, fails.
    // Then it looks again, a few times.
    for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
        // A store that cannot answer (locked, unreachable) fails every time: only an answer of no
        // items lets a new one be made.
        auto found = find(keyIdentity);
        if (!found) continue;
        if (found->empty()) return create(query(key, false), value).has_value();
        // Of duplicates, the one made first keeps the value: every writer, in any process, picks
        // the same one, so two that repair at once never delete each other's.
        auto kept = std::min_element(found->begin(), found->end(), [](const auto& left, const auto& right) {
            // The id decides between equal creation times: of b (10), a (10) and c (12), a is
            // kept, then b and c are deleted.
            return std::tie(left.created, left.id) < std::tie(right.created, right.id);
        });
        // In place: when the store refuses, the old value stays.
        if (!store_->setSecret(kept->id, value)) continue;
        // Must come out of the list before deleteAll, or the item just written would be deleted
        // with its duplicates.
        found->erase(kept);
        // False here means a duplicate is left or could not be ruled out; the new value has been
        // stored all the same.
        return deleteAll(*found, keyIdentity);
    }
    return false;
}

// Overwrites an existing value, just as update creates a missing one. nullopt is stored as empty
// bytes and does not remove the key.
bool KeychainManager::insert(const std::string& key, const std::optional<Bytes>& value) {
    return write(key, value.value_or(Bytes{}));
}

bool KeychainManager::update(const std::string& key, const std::optional<Bytes>& value) {
    return write(key, value.value_or(Bytes{}));
}

// Deletes the duplicates as well. A key that is not there counts as removed; a failed search does
// not.
bool KeychainManager::remove(const std::string& key) {
    const auto keyIdentity = identity(key);
    const auto lock = detail::lockForWriting(keyIdentity);
    auto found = find(keyIdentity);
    return found && deleteAll(*found, keyIdentity);
}

std::optional<KeychainManager::Bytes> KeychainManager::latestSecret(const SecretStore::Attributes& identity) {
    // A second look when an item went during the search or before the read: a writer in another
    // process deleted it as a duplicate, and the one it kept holds the value.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto found = find(identity);
        if (!found) continue;
        // An answer of no items is final; only a failed search or a failed read leads to the
        // second look.
        if (found->empty()) return std::nullopt;
        // Goes by the time of modification, while write picks by creation: the duplicate written
        // last holds the current value.
        if (auto secret = store_->secret(platform::mostRecentlyModified(*found)->id)) return std::move(*secret);
    }
    return std::nullopt;
}

std::optional<KeychainManager::Bytes> KeychainManager::data(const std::string& key) {
    return latestSecret(identity(key));
}

std::optional<std::string> KeychainManager::string(const std::string& key) { return textOf(data(key)); }

std::optional<bool> KeychainManager::boolean(const std::string& key) {
    auto value = data(key);
    if (!value || value->empty()) return std::nullopt;
    // Looks at the first byte alone. The text "1" is byte 49 and therefore reads as false; an
    // empty value is no flag at all.
    return value->front() == 1;
}

// Returns the bytes of the item's reference attribute, not its secret. An item without that
// attribute gives nullopt.
std::optional<KeychainManager::Bytes> KeychainManager::dataRef(const std::string& key) {
    auto found = find(identity(key));
    if (!found || found->empty()) return std::nullopt;
    const auto& attributes = platform::mostRecentlyModified(*found)->attributes;
    auto reference = attributes.find(attribute(Schema::reference));
    if (reference == attributes.end()) return std::nullopt;
    return Bytes(reference->second.begin(), reference->second.end());
}

// Stores a value under a name not yet in use and returns its reference. Unlike insert it never
// overwrites: an existing item is reported as a duplicate and left alone.
std::optional<KeychainManager::Bytes> KeychainManager::insertReference(
    const std::string& value, const std::string& name, const std::optional<Bytes>& previousReference) {
    auto failed = [](std::int64_t status) {
        printDiagnostic("Unable to add data to keychain: " + std::to_string(status));
        return std::nullopt;
    };
    const auto nameIdentity = identity(name);
    // Held across the search and the creation, so that two callers sharing this lock cannot both
    // find the name free.
    const auto lock = detail::lockForWriting(nameIdentity);
    auto existing = find(nameIdentity);
    if (!existing) return failed(existing.error().code());
    if (!existing->empty()) return failed(kStatusDuplicateItem);
    auto made = create(query(name, false), Bytes(value.begin(), value.end()));
    if (!made) return failed(made.error().code());
    // Comes after the new item is made, so a failure up to here leaves the previous one in place.
    // removeReference takes no write lock, so calling it under this one cannot deadlock.
    if (previousReference) removeReference(*previousReference);
    auto reference = made->attributes.find(attribute(Schema::reference));
    if (reference == made->attributes.end()) return std::nullopt;
    return Bytes(reference->second.begin(), reference->second.end());
}

// Looks the item up by class and reference alone, so the manager's current service and access
// group play no part.
std::optional<std::string> KeychainManager::string(const Bytes& reference) {
    auto text = textOf(reference);
    if (!text) return std::nullopt;
    auto value = store_->lookup({{attribute(Schema::securityClass), attribute(kSecClassGenericPassword)},
                                 {attribute(Schema::reference), *text}});
    if (!value) return std::nullopt;
    return textOf(*value);
}

// Tells whether an item with the reference exists, without reading its secret.
bool KeychainManager::verifyReference(const Bytes& reference) {
    auto text = textOf(reference);
    if (!text) return false;
    auto found = store_->search({{attribute(Schema::securityClass), attribute(kSecClassGenericPassword)},
                                 {attribute(Schema::reference), *text}});
    return found && !found->empty();
}

void KeychainManager::removeReference(const Bytes& reference) {
    auto failed = [](std::int64_t status) {
        printDiagnostic("Unable to remove reference from keychain: " + std::to_string(status));
    };
    auto text = textOf(reference);
    if (!text) return failed(kStatusItemNotFound);
    // An empty result is reported as not found, whereas removing an absent key with remove counts
    // as success.
    auto found = store_->search({{attribute(Schema::reference), *text}});
    if (!found) return failed(found.error().code());
    if (found->empty()) return failed(kStatusItemNotFound);
    for (const auto& item : *found) {
        // Stops at the first failure and leaves the items after it in the store.
        if (auto deleted = store_->deleteItem(item.id); !deleted) return failed(deleted.error().code());
    }
}

// Covers the accounts of the current service and access group in one class; accessibility and
// synchronizable are not considered. No per-key write lock is taken.
bool KeychainManager::removeAllKeys(SecurityClass securityClass) {
    SecretStore::Attributes attributes{{attribute(Schema::securityClass), attribute(rawValue(securityClass))},
                                       {attribute(Schema::service), service()}};
    if (auto group = accessGroup()) attributes[attribute(Schema::accessGroup)] = *group;
    auto found = find(attributes);
    return found && deleteAll(*found, attributes);
}

bool KeychainManager::removeAllKeys() { return removeAllKeys(SecurityClass::genericPassword); }

void KeychainManager::wipe() {
    // The results are ignored, so a class that fails does not keep the following ones from being
    // cleared.
    for (const auto securityClass : platform::allCases<SecurityClass>()) removeAllKeys(securityClass);
}

std::expected<std::vector<std::string>, KeychainError> KeychainManager::allKeys() {
    auto found = find(identity(std::nullopt));
    // As with the platform keychain, a service without items is a failure of the listing.
    if (!found || found->empty()) return std::unexpected(KeychainError::unexpected);
    std::vector<std::string> keys;
    // Keys come in the order of the search; duplicates of an item list the same key more than
    // once.
    for (const auto& item : *found) {
        auto account = item.attributes.find(attribute(Schema::account));
        if (account != item.attributes.end()) keys.push_back(account->second);
    }
    return keys;
}

void KeychainManager::removeAllKeys(const std::vector<std::string>& except) {
    auto keys = allKeys();
    // An empty service lands here as well, because allKeys reports it as an error: a message is
    // printed and nothing is removed.
    if (!keys) {
        printDiagnostic("Failed to remove keys. Reason: " +
                        platform::Error::from(keys.error()).description());
        return;
    }
    for (const auto& listed : *keys) {
        // Goes through remove, which locks each key in turn. A key listed twice does no harm: the
        // second removal finds nothing.
        if (std::find(except.begin(), except.end(), listed) == except.end()) remove(listed);
    }
}

void KeychainManager::printDiagnostic(std::string_view text) {
    // The quoted form of a debug print: the text between quotes, with quotes, backslashes and
    // control characters escaped. The whole line goes out in one write.
    std::string line = "\"";
    // The text say "hi" goes out as "say \"hi\"", quotes and backslashes included, followed by a
    // line break.
    for (const char character : text) {
        switch (character) {
            case '"':
                line += "\\\"";
                break;
            case '\\':
                line += "\\\\";
                break;
            case '\n':
                line += "\\n";
                break;
            case '\r':
                line += "\\r";
                break;
            case '\t':
                line += "\\t";
                break;
            default:
                line += character;
        }
    }
    line += "\"\n";
    std::cout << line << std::flush;
}

}  // namespace bedrune
