/*
 * Drives KeychainManager against a FakeSecretStore that can be told to fail chosen calls and that
 * counts them. Most behaviour is a row of kEdgeCases: arrange prepares a fresh Scene, act calls
 * the manager and renders its answers as text, and one parameterised test compares that text, the
 * items left, the printed output and the number of deletions. Separate tests cover the stored
 * attributes, later changes of settings, wiping, raw values and missing settings. The last one
 * covers InMemorySensitiveStringStorage by itself.
 */
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "bedrune/KeychainError.h"
#include "bedrune/KeychainManager.h"
#include "bedrune/SecurityClass.h"
#include "bedrune_testing/FakeSecretStore.h"
#include "bedrune_testing/InMemorySensitiveStringStorage.h"

namespace bedrune {
namespace {

using Bytes = KeychainManager::Bytes;
using Call = FakeSecretStore::Call;

Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Prints each byte in decimal, so {195, 40} becomes "bytes:195,40,". The prefix keeps a stored
// value without bytes apart from "absent".
std::string render(const std::optional<Bytes>& value) {
    if (!value) return "absent";
    std::string text = "bytes:";
    for (const auto byte : *value) text += std::to_string(byte) + ",";
    return text;
}
// The quotes keep a stored text that reads absent apart from a missing one.
std::string render(const std::optional<std::string>& value) {
    return value ? "\"" + *value + "\"" : "absent";
}
// Three outcomes have to stay distinct here: a flag that is missing or has no bytes is "absent",
// not "false".
std::string render(const std::optional<bool>& value) {
    return value ? (*value ? "true" : "false") : "absent";
}
std::string render(bool value) { return value ? "true" : "false"; }

// Managers made on the same store see the same items, which is how the cases test services and
// access groups against each other.
std::shared_ptr<KeychainManager> makeManager(const std::shared_ptr<FakeSecretStore>& store,
                                             const std::string& service,
                                             std::optional<std::string> accessGroup = std::nullopt) {
    // The lambda captures the parameters by reference, so it must run before makeManager returns.
    return KeychainManager::with(
        [&](KeychainSettings& settings) {
            settings.setService(service);
            settings.setAccessGroup(accessGroup);
            settings.setSynchronizable(false);
            settings.setAccessibility(Accessibility::unlocked(false));
        },
        store);
}

// What a case sees: the manager under test, its store, a manager of another service on the
// same store, and a reference kept from the arrangement for the action.
struct Scene {
    // Members are initialised in the order they are declared, so the store has to stay above the
    // two managers that are built on it.
    std::shared_ptr<FakeSecretStore> store = FakeSecretStore::create();
    std::shared_ptr<KeychainManager> manager = makeManager(store, "tests");
    std::shared_ptr<KeychainManager> neighbour = makeManager(store, "neighbour");
    std::optional<Bytes> reference;
};

// The rows fill this by position, so the order of the fields matters. The last three may be left
// off; a row that expects deletions must therefore also spell out its diagnostics.
struct EdgeCase {
    const char* name;
    // Returns void, which the ASSERT macros used in some arrangements require.
    std::function<void(Scene&)> arrange;
    std::function<std::string(Scene&)> act;
    std::string result;
    // Every item of the store afterwards, as "<service>/<account>=<secret>".
    std::vector<std::string> items{};
    // What the manager printed.
    std::string diagnostics{};
    // Items deleted on the way; values are replaced in place, never deleted and written again.
    std::size_t deletions = 0;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show a row by its name, so it
// has to stay in the namespace of EdgeCase.
void PrintTo(const EdgeCase& row, std::ostream* out) { *out << row.name; }

// Writes through the manager, so a seeded item has the same attributes as one that the code under
// test would make.
void seed(Scene& scene, const std::string& key, const Bytes& value) {
    ASSERT_TRUE(scene.manager->insert(key, value));
}

// An item of the key made beside the manager's own, as a writer in another process makes one
// when both find no item and create.
std::string addDuplicate(Scene& scene, const std::string& key, const std::string& value) {
    // Takes the manager's own query attributes, so that its later searches match this item as
    // well, and puts it straight into the store, since insert would replace the existing one.
    auto attributes = scene.manager->query(key, false);
    // Each duplicate gets a reference of its own, such as ref-stale and ref-fresh, so a read by
    // reference can tell them apart. Duplicates within one case therefore need different values.
    attributes["ref"] = "ref-" + value;
    return scene.store->addItem("tests/" + key, attributes, bytes(value));
}

// Keeps the order of the store's listing, and the rows compare it exactly. Access group and
// reference are left out, so two items can render with the same service and account. An item
// without a service or account makes at() throw.
std::vector<std::string> itemsOf(const FakeSecretStore& store) {
    std::vector<std::string> result;
    for (const auto& stored : store.items()) {
        const auto& attributes = stored.item.attributes;
        result.push_back(attributes.at("service") + "/" + attributes.at("account") + "=" +
                         std::string(stored.secret.begin(), stored.secret.end()));
    }
    return result;
}

// Each row gives its name, arrangement, action and rendered answer, then the items left, the
// printed text and the deletions. Where the last ones are omitted, the row demands that nothing is
// printed and nothing is deleted.
const std::vector<EdgeCase> kEdgeCases = {
    {"InsertReplacesTheValueOfAnExistingKey",
     [](Scene& s) {
         // The second key shows that only the named one changes. With no deletion allowed, the new
         // value must be set in place.
         seed(s, "token", bytes("old"));
         seed(s, "other", bytes("kept"));
     },
     [](Scene& s) { return render(s.manager->insert("token", bytes("new"))); },
     "true",
     {"tests/token=new", "tests/other=kept"}},
    {"UpdateCreatesAMissingKey",
     [](Scene&) {},
     [](Scene& s) { return render(s.manager->update("token", bytes("new"))); },
     "true",
     {"tests/token=new"}},
    {"UpdateRefusedWhileRemovalFailsGivesFalseAndKeepsEverything",
     [](Scene& s) {
         // With both calls failing, the write can neither replace the value nor clear the way for
         // a new item. Failed calls are counted too, so the expected zero deletions mean that
         // removal is not even tried.
         seed(s, "token", bytes("old"));
         seed(s, "other", bytes("kept"));
         s.store->failCalls(Call::setSecret, FakeSecretStore::failure());
         s.store->failCalls(Call::deleteItem, FakeSecretStore::failure());
     },
     [](Scene& s) { return render(s.manager->update("token", bytes("new"))); },
     "false",
     {"tests/token=old", "tests/other=kept"}},
    // Even when a new item could not be made either: the old one is never removed first.
    {"FailingInPlaceSetKeepsTheOldSecret",
     [](Scene& s) {
         // The item has to be seeded before createItem is made to fail, or there would be no old
         // secret to keep.
         seed(s, "token", bytes("old"));
         s.store->failCalls(Call::setSecret, FakeSecretStore::failure());
         s.store->failCalls(Call::createItem, FakeSecretStore::failure());
     },
     [](Scene& s) { return render(s.manager->insert("token", bytes("new"))); },
     "false",
     {"tests/token=old"}},
    {"EmptyTextIsStoredAsAnEmptyValue",
     [](Scene&) {},
     [](Scene& s) {
         s.manager->setText("token", "");
         return render(s.manager->text("token"));
     },
     "\"\"",
     {"tests/token="}},
    {"AssigningAbsenceDeletes",
     [](Scene& s) {
         seed(s, "token", bytes("old"));
         seed(s, "other", bytes("kept"));
     },
     [](Scene& s) {
         // Assigning nullopt removes the item itself, hence the one deletion, and leaves the other
         // key alone.
         s.manager->setText("token", std::nullopt);
         return render(s.manager->text("token"));
     },
     "absent",
     {"tests/other=kept"},
     "",
     1},
    {"BoolWhoseFirstByteIsTwoReadsFalse",
     [](Scene& s) {
         // Only the first byte counts and only 1 means true: the 2 reads as false, and the 1
         // behind it is ignored.
         seed(s, "flag", {2, 1});
     },
     [](Scene& s) { return render(s.manager->flag("flag")); },
     "false",
     {"tests/flag=\x02\x01"}},
    {"BoolOfEmptyDataReadsAbsent",
     [](Scene& s) { seed(s, "flag", Bytes{}); },
     [](Scene& s) { return render(s.manager->boolean("flag")); },
     "absent",
     {"tests/flag="}},
    {"BoolRoundTrip",
     [](Scene&) {},
     [](Scene& s) {
         // A true flag is stored as the single byte 1, and the second read shows the raw form next
         // to the decoded one.
         s.manager->setFlag("flag", true);
         return render(s.manager->flag("flag")) + render(s.manager->data("flag"));
     },
     "truebytes:1,",
     {"tests/flag=\x01"}},
    {"NonUTF8DataReadsAsAbsentText",
     [](Scene& s) {
         // c3 opens a two-byte UTF-8 sequence, but 28 is not a continuation byte. The text
         // therefore reads as absent, while data still returns both bytes.
         seed(s, "token", {0xc3, 0x28});
     },
     [](Scene& s) { return render(s.manager->string("token")) + " " + render(s.manager->data("token")); },
     "absent bytes:195,40,",
     {"tests/token=\xc3\x28"}},
    {"NonUTF8DataReadsAsAbsentTextThroughItsReference",
     [](Scene& s) {
         // These three bytes would encode the surrogate U+D800, which UTF-8 forbids, so a check of
         // lead and continuation bytes alone is not enough.
         seed(s, "token", {0xed, 0xa0, 0x80});
     },
     [](Scene& s) { return render(s.manager->string(s.manager->dataRef("token").value())); },
     "absent",
     {"tests/token=\xed\xa0\x80"}},
    {"ReferenceOfAKeyReadsItsText",
     [](Scene& s) { seed(s, "token", bytes("secret")); },
     [](Scene& s) { return render(s.manager->string(s.manager->dataRef("token").value())); },
     "\"secret\"",
     {"tests/token=secret"}},
    {"InsertReferenceWithAnExistingNameGivesAbsentAndKeepsThePreviousItem",
     [](Scene& s) { s.reference = s.manager->insertReference("first", "vpn", std::nullopt); },
     [](Scene& s) {
         // The name vpn is taken, so no new item is made. The previous reference is passed along,
         // yet its item must survive, because it may go only after the new one exists.
         auto second = s.manager->insertReference("second", "vpn", s.reference);
         return render(second) + " " + render(s.manager->string(s.reference.value()));
     },
     "absent \"first\"",
     {"tests/vpn=first"},
     "\"Unable to add data to keychain: -25299\"\n"},
    {"InsertReferenceDeletesThePreviousReferencesItem",
     [](Scene& s) { s.reference = s.manager->insertReference("first", "one", std::nullopt); },
     [](Scene& s) {
         // Once the new item is stored, the one behind the passed reference is deleted: the second
         // text reads back, the old reference no longer verifies, and one deletion is counted.
         auto second = s.manager->insertReference("second", "two", s.reference);
         return render(s.manager->string(second.value())) + " " +
                render(s.manager->verifyReference(*s.reference));
     },
     "\"second\" false",
     {"tests/two=second"},
     "",
     1},
    {"FailedReferenceInsertionKeepsThePreviousItem",
     [](Scene& s) {
         // The first insertion must come before the failure is set. The printed line carries the
         // code of the store's error, 7, and not its message.
         s.reference = s.manager->insertReference("first", "one", std::nullopt);
         s.store->failCalls(Call::createItem, platform::Error("store", 7, "refused"));
     },
     [](Scene& s) { return render(s.manager->insertReference("second", "two", s.reference)); },
     "absent",
     {"tests/one=first"},
     "\"Unable to add data to keychain: 7\"\n"},
    {"VerifyReferenceFindsAStoredItem",
     [](Scene& s) { s.reference = s.manager->insertReference("first", "vpn", std::nullopt); },
     [](Scene& s) { return render(s.manager->verifyReference(s.reference.value())); },
     "true",
     {"tests/vpn=first"}},
    {"VerifyReferenceAfterAStoreFailureGivesFalse",
     [](Scene& s) {
         // A failed search gives the same false as a missing item, so this answer alone does not
         // prove that the item is gone.
         s.reference = s.manager->insertReference("first", "vpn", std::nullopt);
         s.store->failCalls(Call::search, FakeSecretStore::failure());
     },
     [](Scene& s) { return render(s.manager->verifyReference(s.reference.value())); },
     "false",
     {"tests/vpn=first"}},
    {"RemoveReferenceOfAMissingItemPrintsNotFound",
     [](Scene&) {},
     [](Scene& s) {
         // No item holds this reference. The case has no answer to render, so the printed line is
         // what it checks.
         s.manager->removeReference(bytes("7C3A9E52-0000-4000-8000-000000000000"));
         return std::string();
     },
     "",
     {},
     "\"Unable to remove reference from keychain: -25300\"\n"},
    {"RemovingAMissingKeyIsTrue",
     [](Scene&) {},
     [](Scene& s) { return render(s.manager->remove("nothing")); },
     "true",
     {}},
    {"RemoveAllKeysKeepsOtherServices",
     [](Scene& s) {
         // Both services use the same account name, so only the service attribute keeps the
         // neighbour's item from being removed.
         seed(s, "token", bytes("mine"));
         ASSERT_TRUE(s.neighbour->insert("token", bytes("theirs")));
     },
     [](Scene& s) { return render(s.manager->removeAllKeys()); },
     "true",
     {"neighbour/token=theirs"},
     "",
     1},
    {"RemoveAllKeysOfAnEmptyServiceIsTrue",
     [](Scene&) {},
     [](Scene& s) { return render(s.manager->removeAllKeys(SecurityClass::genericPassword)); },
     "true",
     {}},
    {"RemoveAllKeysExceptKeepsExactlyTheListedKeys",
     [](Scene& s) {
         // The keep list is b and z. The keys a and c go, which makes two deletions; z does not
         // exist and is not created; and the neighbour's a stays although this service's a is
         // removed.
         for (const char* key : {"a", "b", "c"}) seed(s, key, bytes(key));
         ASSERT_TRUE(s.neighbour->insert("a", bytes("theirs")));
     },
     [](Scene& s) {
         s.manager->removeAllKeys(std::vector<std::string>{"b", "z"});
         return std::string();
     },
     "",
     {"tests/b=b", "neighbour/a=theirs"},
     "",
     2},
    {"RemoveAllKeysExceptOnAnEmptyServicePrintsWhy",
     [](Scene&) {},
     [](Scene& s) {
         // Finding nothing to go through is reported as an error here, unlike removeAllKeys
         // without a keep list, which answers true and prints nothing for an empty service.
         s.manager->removeAllKeys(std::vector<std::string>{"a"});
         return std::string();
     },
     "",
     {},
     "\"Failed to remove keys. Reason: The operation couldn\u2019t be completed. (bedrune::KeychainError "
     "error 1.)\"\n"},
    {"UnreachableStoreReadsAbsentAndWritesFalse",
     [](Scene& s) {
         // The item is seeded while searches still work. Afterwards a read cannot be told from a
         // missing key, but remove answers false, whereas for a key that is merely missing it
         // answers true.
         seed(s, "token", bytes("old"));
         s.store->failCalls(Call::search, FakeSecretStore::failure());
     },
     [](Scene& s) {
         return render(s.manager->data("token")) + " " + render(s.manager->insert("token", bytes("new"))) +
                " " + render(s.manager->remove("token"));
     },
     "absent false false",
     {"tests/token=old"}},
    // Two writers made an item each; the one listed first is stale.
    {"ReadOfDuplicatesGivesTheMostRecentlyModified",
     [](Scene& s) {
         addDuplicate(s, "token", "stale");
         addDuplicate(s, "token", "fresh");
     },
     [](Scene& s) {
         // The read by key and the read through dataRef have to settle on the same duplicate. If
         // there is no reference, value_or lets the case fail on its rendered answer instead of
         // throwing.
         return render(s.manager->text("token")) + " " +
                render(s.manager->string(s.manager->dataRef("token").value_or(Bytes{})));
     },
     "\"fresh\" \"fresh\"",
     {"tests/token=stale", "tests/token=fresh"}},
    {"ReadOfDuplicatesFollowsTheLastChangeNotTheListing",
     [](Scene& s) {
         // The item made first is changed last, so it is now the most recent one although it is
         // listed first. Together with the row before, this rules out choosing by position at
         // either end of the listing.
         const auto first = addDuplicate(s, "token", "one");
         addDuplicate(s, "token", "two");
         ASSERT_TRUE(s.store->setSecret(first, bytes("three")).has_value());
     },
     [](Scene& s) { return render(s.manager->text("token")); },
     "\"three\"",
     {"tests/token=three", "tests/token=two"}},
    {"InsertOverDuplicatesKeepsOneItemWithTheNewValue",
     [](Scene& s) {
         // One duplicate is rewritten in place and the other deleted, which makes one deletion.
         // The unrelated key shows that the clean-up stays within the written key.
         addDuplicate(s, "token", "one");
         addDuplicate(s, "token", "two");
         seed(s, "other", bytes("kept"));
     },
     [](Scene& s) {
         const auto written = render(s.manager->insert("token", bytes("new")));
         return written + render(s.manager->text("token"));
     },
     "true\"new\"",
     {"tests/token=new", "tests/other=kept"},
     "",
     1},
    {"UpdateOverDuplicatesKeepsOneItemWithTheNewValue",
     [](Scene& s) {
         // With three items of the key, one takes the new value and the other two are deleted.
         addDuplicate(s, "token", "one");
         addDuplicate(s, "token", "two");
         addDuplicate(s, "token", "three");
     },
     [](Scene& s) { return render(s.manager->update("token", bytes("new"))); },
     "true",
     {"tests/token=new"},
     "",
     2},
    // The new value is in place and read back, but a stale duplicate is left: not a whole write.
    {"DuplicateThatCannotBeDeletedFailsTheWrite",
     [](Scene& s) {
         // The first listed item takes the new value and two stays behind because its deletion
         // fails. The failed attempt still counts as the one expected deletion.
         addDuplicate(s, "token", "one");
         addDuplicate(s, "token", "two");
         s.store->failCalls(Call::deleteItem, FakeSecretStore::failure());
     },
     [](Scene& s) {
         // The write answers false, yet the read gives new: the rewritten item is now the most
         // recently modified, so the stale duplicate does not hide it.
         const auto written = render(s.manager->insert("token", bytes("new")));
         return written + render(s.manager->text("token"));
     },
     "false\"new\"",
     {"tests/token=new", "tests/token=two"},
     "",
     1},
    // A locked keyring must not read as an empty one: nothing is made.
    {"UnreachableStoreNeverMakesAnItem",
     [](Scene& s) { s.store->failCalls(Call::search, FakeSecretStore::failure()); },
     [](Scene& s) {
         // All three ways of writing search first and stop when the search fails. Only
         // insertReference prints a reason; insert and update just answer false.
         return render(s.manager->insert("token", bytes("new"))) + " " +
                render(s.manager->update("token", bytes("new"))) + " " +
                render(s.manager->insertReference("new", "vpn", std::nullopt));
     },
     "false false absent",
     {},
     "\"Unable to add data to keychain: 1\"\n"},
    {"KeyOfAnotherAccessGroupIsADifferentItem",
     [](Scene& s) { ASSERT_TRUE(makeManager(s.store, "tests", "group")->insert("token", bytes("grouped"))); },
     [](Scene& s) {
         // The manager has no access group, so an item that carries one must not match its query.
         // The read finds nothing, and the insert makes a second item beside the grouped one
         // instead of overwriting it.
         const auto before = render(s.manager->data("token"));
         return before + " " + render(s.manager->insert("token", bytes("plain")));
     },
     "absent true",
     {"tests/token=grouped", "tests/token=plain"}},
};

class KeychainEdgeCaseTest : public ::testing::TestWithParam<EdgeCase> {};

// Every row gets its own Scene, so failures and items set up for one case do not reach the next.
TEST_P(KeychainEdgeCaseTest, AnswersWritesAndLeavesTheStoreAsTheCaseExpects) {
    const EdgeCase& row = GetParam();
    Scene scene;
    row.arrange(scene);
    // Taken after the arrangement, so that deletions made while preparing the case are not charged
    // to the action.
    const std::size_t deletionsBefore = scene.store->calls(Call::deleteItem);

    ::testing::internal::CaptureStdout();
    // Standard output is captured around the action alone; whatever the arrangement prints is not
    // compared.
    const std::string result = row.act(scene);
    const std::string printed = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(result, row.result);
    EXPECT_EQ(itemsOf(*scene.store), row.items);
    EXPECT_EQ(printed, row.diagnostics);
    // Counts calls to deleteItem, including refused ones, and not the items that disappeared.
    EXPECT_EQ(scene.store->calls(Call::deleteItem) - deletionsBefore, row.deletions);
}

// The row name becomes part of the test name, so it has to be unique and made of letters and
// digits, without spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Keychain, KeychainEdgeCaseTest, ::testing::ValuesIn(kEdgeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What later runs of the program read back: the attributes and label of a keyed item.
TEST(KeychainManagerTest, KeyedItemShape) {
    struct Row {
        std::optional<std::string> accessGroup;
        Accessibility accessibility;
        bool synchronizable;
        std::map<std::string, std::string> attributes;
    };
    // The two rows differ in every optional part. Without a group the access_group attribute is
    // missing altogether, not stored as an empty text.
    const std::vector<Row> rows = {
        {std::nullopt,
         Accessibility::unlocked(false),
         false,
         {{"class", "genp"},
          {"service", "svc"},
          {"account", "key"},
          {"accessible", "ak"},
          {"synchronizable", "false"}}},
        {"group",
         Accessibility::afterFirstUnlock(true),
         true,
         {{"class", "genp"},
          {"service", "svc"},
          {"account", "key"},
          {"accessible", "cku"},
          {"synchronizable", "true"},
          {"access_group", "group"}}},
    };
    // The form of a version 4 UUID in upper case: the third group starts with 4, and the fourth
    // with 8, 9, A or B.
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    for (const auto& row : rows) {
        auto store = FakeSecretStore::create();
        auto manager = KeychainManager::with(
            [&](KeychainSettings& settings) {
                settings.setService("svc");
                settings.setAccessGroup(row.accessGroup);
                settings.setSynchronizable(row.synchronizable);
                settings.setAccessibility(row.accessibility);
            },
            store);
        ASSERT_TRUE(manager->insert("key", bytes("value")));
        const auto items = store->items();
        ASSERT_EQ(items.size(), 1u);
        auto attributes = items[0].item.attributes;
        // The reference differs from run to run, so it is taken out before the attributes are
        // compared and checked by its form instead. If it were missing, the lookup would give an
        // empty text, which the pattern refuses.
        const std::string reference = attributes["ref"];
        attributes.erase("ref");
        EXPECT_EQ(attributes, row.attributes);
        EXPECT_EQ(items[0].item.label, "svc/key");
        EXPECT_TRUE(std::regex_match(reference, uuid)) << reference;
        // What callers hold as a reference is the text of the ref attribute as bytes.
        EXPECT_EQ(manager->dataRef("key"), bytes(reference));
    }
}

TEST(KeychainManagerTest, PropertiesChangedAfterConstructionApplyToLaterCalls) {
    auto store = FakeSecretStore::create();
    auto manager = makeManager(store, "first");
    ASSERT_TRUE(manager->insert("key", bytes("one")));
    // The service is looked up on each call and not fixed at construction. The item under first
    // stays in the store but is out of the manager's reach, so the same key then makes a second
    // item.
    manager->setService("second");
    EXPECT_EQ(manager->data("key"), std::nullopt);
    ASSERT_TRUE(manager->insert("key", bytes("two")));
    EXPECT_EQ(itemsOf(*store), (std::vector<std::string>{"first/key=one", "second/key=two"}));
}

TEST(KeychainManagerTest, EveryClassIsWiped) {
    auto store = FakeSecretStore::create();
    auto manager = makeManager(store, "svc");
    // Items are put straight into the store, one for each security class under the same service,
    // so a wipe that misses a class leaves an item behind.
    for (const auto securityClass : platform::allCases<SecurityClass>()) {
        store->addItem(
            "svc/x", {{"class", std::string(rawValue(securityClass))}, {"service", "svc"}, {"account", "x"}},
            bytes("v"));
    }
    // Shares its class and account with one of the items above, so that only the service can spare
    // it.
    store->addItem("other/x", {{"class", "genp"}, {"service", "other"}, {"account", "x"}}, bytes("v"));
    manager->wipe();
    EXPECT_EQ(itemsOf(*store), std::vector<std::string>{"other/x=v"});
}

TEST(KeychainManagerTest, SecurityClassFromRawNeverFails) {
    // A raw value that is not known falls back to genericPassword instead of failing.
    const std::vector<std::pair<std::string, SecurityClass>> rows = {
        {"genp", SecurityClass::genericPassword}, {"inet", SecurityClass::internetPassword},
        {"cert", SecurityClass::certificate},     {"keys", SecurityClass::key},
        {"idnt", SecurityClass::identity},        {"unknown", SecurityClass::genericPassword},
        {"", SecurityClass::genericPassword},     {"GENP", SecurityClass::genericPassword}};
    for (const auto& [text, expected] : rows) EXPECT_EQ(securityClassFromRaw(text), expected) << text;
    // The general fromRaw has no such fallback: the text must match exactly, and a difference in
    // case gives nullopt.
    EXPECT_EQ(platform::fromRaw<KeychainError>("emptyResults"), KeychainError::emptyResults);
    EXPECT_EQ(platform::fromRaw<KeychainError>("EmptyResults"), std::nullopt);
}

TEST(KeychainManagerDeathTest, MissingRequiredSettingStops) {
    struct Row {
        const char* missing;
        std::function<void(KeychainSettings&)> configure;
    };
    // Each row sets everything required except the one setting it names. An explicit value for
    // synchronizable is required too; it does not default to false.
    const std::vector<Row> rows = {
        {"service",
         [](KeychainSettings& settings) {
             settings.setSynchronizable(false);
             settings.setAccessibility(Accessibility::always(false));
         }},
        {"synchronizable",
         [](KeychainSettings& settings) {
             settings.setService("svc");
             settings.setAccessibility(Accessibility::always(false));
         }},
        {"accessibility",
         [](KeychainSettings& settings) {
             settings.setService("svc");
             settings.setSynchronizable(true);
         }},
    };
    for (const auto& row : rows) {
        // The call runs in a child process, since it ends the process, and the message on standard
        // error must name the missing setting.
        EXPECT_DEATH(KeychainManager::with(row.configure, FakeSecretStore::create()),
                     std::string("the settings have no ") + row.missing);
    }
}

TEST(InMemorySensitiveStringStorageTest, KeepsTextsUntilAbsenceIsAssigned) {
    auto storage = InMemorySensitiveStringStorage::create({{"refresh", "r1"}});
    storage->setText("access", "");
    // The callback gets the value by reference, and what it leaves there is stored: r1 becomes
    // r1+. It may dereference without a check only because refresh was given at creation.
    storage->modifyText("refresh", [](std::optional<std::string>& value) { *value += "+"; });
    EXPECT_EQ(storage->text("access"), "");
    EXPECT_EQ(storage->text("refresh"), "r1+");
    // Assigning nullopt erases the entry, so entries no longer lists the key at all.
    storage->setText("refresh", std::nullopt);
    EXPECT_EQ(storage->text("refresh"), std::nullopt);
    EXPECT_EQ(storage->entries(), (std::map<std::string, std::string>{{"access", ""}}));
}

}  // namespace
}  // namespace bedrune
