/*
 * Carries out each keychain call as one separate operation on libsecret. Where a call takes
 * attributes, they are first checked and copied into a hash table; perform then begins an
 * operation and hands it to a body, which reaches items by search or by id. Asynchronous calls go
 * through operation.call, and their finish function runs only when a result came back;
 * operation.failure turns the other cases into an Error. Answers are copied into plain values
 * before the GLib objects are released, and a Keychain holds no state besides its constant
 * options.
 */
#include "platform/keychain/Keychain.h"

#include <algorithm>
#include <chrono>

#include "SecretServiceOperation.h"
#include "platform/error/Fatal.h"
#include "platform/keychain/KeychainErrorCode.h"
#include "platform/keychain/KeychainSchema.h"

namespace platform {

namespace {

// Marks the secret as raw bytes; libsecret hands out a value as text only when its type is
// text/plain.
constexpr const char* kSecretContentType = "application/octet-stream";

// Built once, on first use, and kept for the life of the process, so the pointer stays valid for
// calls from several threads.
const SecretSchema* schema() {
    static const SecretSchema made = [] {
        // The zeroed value also ends the attribute list: libsecret stops at the first null name,
        // here the entry after the seventh.
        SecretSchema value{};
        value.name = KeychainSchema::name.data();
        value.flags = SECRET_SCHEMA_NONE;
        for (std::size_t index = 0; index < KeychainSchema::attributes.size(); ++index) {
            value.attributes[index].name = KeychainSchema::attributes[index].data();
            value.attributes[index].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        }
        return value;
    }();
    return &made;
}

// The message carries the attribute's name but not its value.
Error invalidAttribute(const std::string& name) {
    return keychainError(KeychainErrorCode::invalidAttribute,
                         "The value of the attribute \"" + name + "\" is not UTF-8 text");
}

// Text is later passed on as C strings, which end at the first NUL: "a\0b" would silently become
// "a". The empty string counts as text.
bool isText(const std::string& value) {
    return value.find('\0') == std::string::npos &&
           g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr);
}

// libsecret rejects attributes outside the schema, or values that are not text, with a warning
// and then never completes the call: check them first. A name outside the schema is a
// programming error; a value may come from stored data.
std::expected<glib::HashTablePtr, Error> attributeTable(const KeychainAttributes& attributes) {
    // The table frees its keys and values itself, which is why both are inserted as g_strdup
    // copies. An early return releases what was already inserted. No attributes give an empty
    // table, not an error.
    glib::HashTablePtr table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    for (const auto& [name, value] : attributes) {
        if (std::find(KeychainSchema::attributes.begin(), KeychainSchema::attributes.end(), name) ==
            KeychainSchema::attributes.end()) {
            fatal("Keychain: \"" + name + "\" is not an attribute of " + std::string(KeychainSchema::name));
        }
        if (!isText(value)) return std::unexpected(invalidAttribute(name));
        g_hash_table_insert(table.get(), g_strdup(name.c_str()), g_strdup(value.c_str()));
    }
    return table;
}

// SecretValue is a boxed type with its own reference count, not a GObject, so glib::ObjectPtr
// cannot own it.
struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

SecretValuePtr secretValue(const Keychain::Bytes& secret) {
    // data() of an empty vector may be null, so an empty secret points at this byte instead, with
    // length 0. The length is passed explicitly in both cases, so NUL bytes inside a secret
    // survive.
    static const char empty = '\0';
    const char* data = secret.empty() ? &empty : reinterpret_cast<const char*>(secret.data());
    return SecretValuePtr(secret_value_new(data, static_cast<gssize>(secret.size()), kSecretContentType));
}

// Reads only what is already loaded: the item must come from a search or an itemAt call that asked
// for secrets, or libsecret gives null here. A secret of length 0 is a valid answer and yields an
// empty vector.
std::expected<Keychain::Bytes, Error> secretOf(SecretItem* item) {
    SecretValuePtr value(secret_item_get_secret(item));
    if (value == nullptr) {
        return std::unexpected(keychainError(KeychainErrorCode::unreadableSecret,
                                             "The Secret Service returned no secret for the item"));
    }
    gsize length = 0;
    // The bytes belong to the value and go with it, so they are copied out before it is released.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(secret_value_get(value.get(), &length));
    return Keychain::Bytes(bytes, bytes + length);
}

// The Secret Service's times are whole seconds since the epoch.
std::chrono::system_clock::time_point timeOf(guint64 seconds) {
    return std::chrono::system_clock::time_point(std::chrono::seconds(static_cast<std::int64_t>(seconds)));
}

// Copies everything out of the proxy, so the result may outlive both the item and its operation. A
// missing label becomes an empty string.
KeychainItem itemOf(SecretItem* item) {
    KeychainItem result;
    result.id = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
    glib::CharsPtr label(secret_item_get_label(item));
    if (label != nullptr) result.label = label.get();
    result.created = timeOf(secret_item_get_created(item));
    result.modified = timeOf(secret_item_get_modified(item));
    glib::HashTablePtr attributes(secret_item_get_attributes(item));
    GHashTableIter iterator;
    gpointer name = nullptr;
    gpointer value = nullptr;
    g_hash_table_iter_init(&iterator, attributes.get());
    while (g_hash_table_iter_next(&iterator, &name, &value)) {
        // The schema's own name is libsecret's bookkeeping, not one of ours.
        if (g_str_has_prefix(static_cast<const char*>(name), "xdg:")) continue;
        result.attributes.emplace(static_cast<const char*>(name), static_cast<const char*>(value));
    }
    return result;
}

Error lockedItem() { return keychainError(KeychainErrorCode::locked, "A matching item is locked"); }

// The matching items of the unlocked default collection, their secrets loaded when asked.
std::expected<glib::ObjectListPtr, Error> searchItems(SecretServiceOperation& operation, GHashTable* query,
                                                      bool loadSecrets) {
    SecretCollection* collection = operation.collection();
    // Without SECRET_SEARCH_ALL libsecret would return just one match. Loading secrets here saves
    // lookup a further call for the item it picks.
    const auto flags = static_cast<SecretSearchFlags>(
        SECRET_SEARCH_ALL | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : SECRET_SEARCH_NONE));
    auto outcome =
        operation.call([=](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            secret_collection_search(collection, schema(), query, flags, cancellable, callback, data);
        });
    GError* error = nullptr;
    GList* found = nullptr;
    if (outcome.result != nullptr)
        found = secret_collection_search_finish(collection, outcome.result.get(), &error);
    // Ownership is taken before the first return, so error and list are freed on every path. The
    // raw pointers stay usable until the function ends, which covers the call to failure.
    glib::ErrorPtr owned(error);
    glib::ObjectListPtr items(found);
    if (outcome.result == nullptr || error != nullptr)
        return std::unexpected(operation.failure(outcome, error));
    // One locked match fails the whole search, even if the others are open; leaving it out would
    // pass off a partial answer as complete. With no matches the loop is skipped and a null list
    // is returned as success.
    for (GList* entry = found; entry != nullptr; entry = entry->next) {
        if (secret_item_get_locked(SECRET_ITEM(entry->data))) return std::unexpected(lockedItem());
    }
    return items;
}

std::expected<glib::ObjectPtr<SecretItem>, Error> itemAt(SecretServiceOperation& operation,
                                                         const std::string& id, SecretItemFlags flags) {
    // Object paths start with a slash, so an id such as "abc" or an empty one is refused before it
    // reaches libsecret.
    if (!g_variant_is_object_path(id.c_str())) {
        return std::unexpected(
            keychainError(KeychainErrorCode::invalidAttribute, "Not an item id of the Secret Service"));
    }
    // The lambda below captures by reference, as do those in the methods further down; what they
    // capture has to live until operation.call returns.
    SecretService* service = operation.service();
    auto outcome =
        operation.call([&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            secret_item_new_for_dbus_path(service, id.c_str(), flags, cancellable, callback, data);
        });
    GError* error = nullptr;
    glib::ObjectPtr<SecretItem> item;
    if (outcome.result != nullptr)
        item.reset(secret_item_new_for_dbus_path_finish(outcome.result.get(), &error));
    glib::ErrorPtr owned(error);
    if (item == nullptr) return std::unexpected(operation.failure(outcome, error));
    // Checked here once for secret, setSecret and deleteItem, which all get their item from this
    // function.
    if (secret_item_get_locked(item.get())) return std::unexpected(lockedItem());
    return item;
}

// Runs one operation: the body gets the operation once the default collection is unlocked.
template <typename Body>
auto perform(const KeychainOptions& options, Body&& body)
    -> decltype(body(std::declval<SecretServiceOperation&>())) {
    // The operation lives until the body has returned, so GLib objects local to the body are
    // released before it. Bodies must return plain values, not proxies. The declared return type
    // lets a failed begin return its error in the body's own result type.
    auto operation = SecretServiceOperation::begin(options);
    if (!operation) return std::unexpected(operation.error());
    return body(**operation);
}

}  // namespace

std::shared_ptr<Keychain> Keychain::create(KeychainOptions options) {
    return std::make_shared<Keychain>(options);
}

Keychain::Keychain(KeychainOptions options) : options_(options) {}

std::expected<std::vector<KeychainItem>, Error> Keychain::search(const KeychainAttributes& attributes) {
    // Checked before perform, so a bad value is reported without contacting the Secret Service or
    // asking the user to unlock anything.
    auto table = attributeTable(attributes);
    if (!table) return std::unexpected(table.error());
    return perform(options_,
                   [&](SecretServiceOperation& operation) -> std::expected<std::vector<KeychainItem>, Error> {
                       auto items = searchItems(operation, table->get(), false);
                       if (!items) return std::unexpected(items.error());
                       std::vector<KeychainItem> result;
                       for (GList* entry = items->get(); entry != nullptr; entry = entry->next) {
                           result.push_back(itemOf(SECRET_ITEM(entry->data)));
                       }
                       return result;
                   });
}

std::expected<std::optional<Keychain::Bytes>, Error> Keychain::lookup(const KeychainAttributes& attributes) {
    auto table = attributeTable(attributes);
    if (!table) return std::unexpected(table.error());
    return perform(options_,
                   [&](SecretServiceOperation& operation) -> std::expected<std::optional<Bytes>, Error> {
                       auto items = searchItems(operation, table->get(), true);
                       if (!items) return std::unexpected(items.error());
                       // Must come before the choice below, since mostRecentlyModified returns
                       // null for an empty list.
                       if (items->get() == nullptr) return std::nullopt;
                       std::vector<KeychainItem> found;
                       // Filled in step with found, so one index names the same item in both.
                       std::vector<SecretItem*> proxies;
                       for (GList* entry = items->get(); entry != nullptr; entry = entry->next) {
                           found.push_back(itemOf(SECRET_ITEM(entry->data)));
                           proxies.push_back(SECRET_ITEM(entry->data));
                       }
                       // The pointer into found becomes an index: with items modified at 100, 300
                       // and 200 seconds it points at the second, latest is 1 and proxies[1]
                       // supplies the secret.
                       const auto latest = mostRecentlyModified(found) - found.data();
                       auto secret = secretOf(proxies[static_cast<std::size_t>(latest)]);
                       if (!secret) return std::unexpected(secret.error());
                       return std::move(*secret);
                   });
}

std::expected<Keychain::Bytes, Error> Keychain::secret(const std::string& id) {
    return perform(options_, [&](SecretServiceOperation& operation) -> std::expected<Bytes, Error> {
        // The flag has the secret loaded together with the item, as secretOf needs it.
        auto item = itemAt(operation, id, SECRET_ITEM_LOAD_SECRET);
        if (!item) return std::unexpected(item.error());
        return secretOf(item->get());
    });
}

std::expected<KeychainItem, Error> Keychain::createItem(const std::string& label,
                                                        const KeychainAttributes& attributes,
                                                        const Bytes& secret) {
    auto table = attributeTable(attributes);
    if (!table) return std::unexpected(table.error());
    // The label is no schema attribute but follows the same text rule, and is reported under the
    // name "label".
    if (!isText(label)) return std::unexpected(invalidAttribute("label"));
    return perform(options_, [&](SecretServiceOperation& operation) -> std::expected<KeychainItem, Error> {
        SecretValuePtr value = secretValue(secret);
        SecretCollection* collection = operation.collection();
        auto outcome =
            operation.call([&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
                // SECRET_ITEM_CREATE_NONE leaves an existing item with equal attributes alone, so
                // creating twice gives two items; lookup then picks between them by time.
                secret_item_create(collection, schema(), table->get(), label.c_str(), value.get(),
                                   SECRET_ITEM_CREATE_NONE, cancellable, callback, data);
            });
        GError* error = nullptr;
        glib::ObjectPtr<SecretItem> item;
        if (outcome.result != nullptr) item.reset(secret_item_create_finish(outcome.result.get(), &error));
        glib::ErrorPtr owned(error);
        if (item == nullptr) return std::unexpected(operation.failure(outcome, error));
        return itemOf(item.get());
    });
}

std::expected<void, Error> Keychain::setSecret(const std::string& id, const Bytes& secret) {
    return perform(options_, [&](SecretServiceOperation& operation) -> std::expected<void, Error> {
        // The old secret is not loaded, as it is about to be replaced. Working on the existing
        // item keeps its id, label and attributes.
        auto item = itemAt(operation, id, SECRET_ITEM_NONE);
        if (!item) return std::unexpected(item.error());
        SecretItem* target = item->get();
        SecretValuePtr value = secretValue(secret);
        auto outcome =
            operation.call([&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
                secret_item_set_secret(target, value.get(), cancellable, callback, data);
            });
        GError* error = nullptr;
        // Stays false both when no result came back, with error still null, and when libsecret
        // reports a failure; operation.failure receives the outcome and the error to tell them
        // apart.
        const bool done =
            outcome.result != nullptr && secret_item_set_secret_finish(target, outcome.result.get(), &error);
        glib::ErrorPtr owned(error);
        if (!done) return std::unexpected(operation.failure(outcome, error));
        return {};
    });
}

std::expected<bool, Error> Keychain::unlockDefaultCollection() {
    // Beginning the operation already does the unlocking, so the body only reports whether that
    // was needed.
    return perform(options_, [](SecretServiceOperation& operation) -> std::expected<bool, Error> {
        return operation.wasUnlocked();
    });
}

std::expected<void, Error> Keychain::deleteItem(const std::string& id) {
    return perform(options_, [&](SecretServiceOperation& operation) -> std::expected<void, Error> {
        // Deletion needs a proxy for the item, so an id that cannot be resolved or a locked item
        // fails here, before anything is deleted.
        auto item = itemAt(operation, id, SECRET_ITEM_NONE);
        if (!item) return std::unexpected(item.error());
        SecretItem* target = item->get();
        auto outcome =
            operation.call([&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
                secret_item_delete(target, cancellable, callback, data);
            });
        GError* error = nullptr;
        const bool done =
            outcome.result != nullptr && secret_item_delete_finish(target, outcome.result.get(), &error);
        glib::ErrorPtr owned(error);
        if (!done) return std::unexpected(operation.failure(outcome, error));
        return {};
    });
}

}  // namespace platform
