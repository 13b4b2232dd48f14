/*
 * Exercises a storage that seals a list of records into a file under the data home, with one key
 * per file name held in the Secret Service. Most checks use a fresh Storage for each step, so a
 * value has to come back from the file and the key, not from the instance that wrote it. Other
 * tests go around the class: they edit or copy the file, or look up and plant keys through their
 * own keychain client. The outage tests need a first write while the service is up, then take the
 * service away and compare the file with what was sealed before.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"
#include "platform/keychain/Keychain.h"
#include "platform_keychain_testing/KeyringTest.h"
#include "tessary/SecuredApplicationSupportStorage.h"
#include "testbed/Files.h"
#include "testbed/ScopedEnv.h"
#include "testbed/ScopedHome.h"
#include "testbed/WaitFor.h"

namespace tessary {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A text only the stored value holds, to look for in the file.
const std::string kMarker = "secured-storage-marker-7c41e9";

// A reference-type record, as the Wi-Fi records are.
struct Note {
    std::string text;
    bool flagged = false;

    void encode(platform::json::ObjectEncoder& encoder) const {
        encoder.field("text", text).field("flagged", flagged);
    }
    static std::shared_ptr<Note> decode(const platform::json::DecodingContext& context) {
        auto note = std::make_shared<Note>();
        note->text = context.required<std::string>("text");
        note->flagged = context.required<bool>("flagged");
        return note;
    }
};
using Notes = std::vector<std::shared_ptr<Note>>;
using Storage = SecuredApplicationSupportStorage<Notes>;

// Gives a list of exactly one record, the only shape textOf reads back.
Notes notesOf(const std::string& text) { return {std::make_shared<Note>(Note{text, false})}; }

// Gives none both for a missing value and for a list that is not one record long, so tests that
// expect nothing compare read() itself with nullopt.
std::optional<std::string> textOf(const std::optional<Notes>& notes) {
    if (!notes || notes->size() != 1) return std::nullopt;
    return notes->front()->text;
}

// These attributes must match the ones the storage files its keys under; otherwise keyOf would
// find nothing even after a write.
platform::KeychainAttributes keyAttributes(const std::string& fileName) {
    return {{"service", "tavrin.secured-storage"}, {"account", fileName}};
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and the
// next read sees all of it.
void writeStorageFile(const std::filesystem::path& file, const std::string& contents) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << contents;
}

class SecuredStorageTest : public platform_keychain_testing::KeyringTest {
protected:
    std::filesystem::path fileOf(const std::string& name) const { return home_.dataHome() / "tavrin" / name; }

    // The key the Secret Service holds for the file; none when it holds no key.
    std::optional<Bytes> keyOf(const std::string& name) {
        // Two layers come back: the outer one tells whether the lookup worked, the inner one
        // whether a key exists. A failed lookup marks the test as failed and then counts as no
        // key.
        auto found = keychain_.lookup(keyAttributes(name));
        EXPECT_TRUE(found.has_value()) << found.error().description();
        return found.value_or(std::nullopt);
    }

    // The tests' own client beside the storage: keyOf reads through it and the copy test plants a
    // key with it.
    platform::Keychain keychain_{
        platform::KeychainOptions{.unlockPrompt = platform::KeychainUnlockPrompt::never}};
};

TEST_F(SecuredStorageTest, ValueRoundTripsThroughASecondInstance) {
    EXPECT_EQ(Storage("notes").read(), std::nullopt);
    Storage("notes").write(notesOf(kMarker));
    EXPECT_EQ(textOf(Storage("notes").read()), kMarker);
    // One key per file name: another file is untouched.
    EXPECT_EQ(Storage("others").read(), std::nullopt);
    // Reading a file that does not exist must not leave a key behind either.
    EXPECT_EQ(keyOf("others"), std::nullopt);
}

TEST_F(SecuredStorageTest, FileHoldsNeitherValueNorKeyAndIsPrivate) {
    Storage("notes").write(notesOf(kMarker));
    const auto key = keyOf("notes");
    ASSERT_TRUE(key.has_value());
    ASSERT_EQ(key->size(), 32u);
    const auto contents = testbed::readFile(fileOf("notes"));
    ASSERT_TRUE(contents.has_value());

    EXPECT_TRUE(contents->starts_with("TSS1"));
    EXPECT_EQ(contents->find(kMarker), std::string::npos);
    // The raw key bytes are searched for as text, which works because std::string may hold zero
    // bytes.
    EXPECT_EQ(contents->find(std::string(key->begin(), key->end())), std::string::npos);
    EXPECT_EQ(testbed::permissionsOf(fileOf("notes")), 0600);
    EXPECT_EQ(testbed::permissionsOf(fileOf("notes").parent_path()), 0700);
}

TEST_F(SecuredStorageTest, DamagedFileReadsAsNoneAndTheNextWriteReplacesIt) {
    Storage("notes").write(notesOf(kMarker));
    const auto sealed = testbed::readFile(fileOf("notes")).value();
    // A byte of the nonce, of the ciphertext, of the tag; and a file cut short.
    for (std::size_t position : {std::size_t{6}, sealed.size() / 2, sealed.size() - 1}) {
        // Each round starts from the intact bytes, so just one bit is wrong at a time. XOR with
        // 0x01 changes the byte whatever its value, so the damage is real in each round.
        std::string damaged = sealed;
        damaged[position] = static_cast<char>(damaged[position] ^ 0x01);
        writeStorageFile(fileOf("notes"), damaged);
        EXPECT_EQ(Storage("notes").read(), std::nullopt) << "flipped byte " << position;
    }
    // Twenty bytes keep the four of "TSS1" and sixteen more, so the start still looks right and
    // the rest is missing.
    writeStorageFile(fileOf("notes"), sealed.substr(0, 20));
    EXPECT_EQ(Storage("notes").read(), std::nullopt);

    // The cut file is still in place here, so the write must work without being able to read the
    // old contents.
    Storage("notes").write(notesOf("again"));
    EXPECT_EQ(textOf(Storage("notes").read()), "again");
}

// The copy even has the same key under its own name: only the name it was sealed for differs.
TEST_F(SecuredStorageTest, FileCopiedUnderAnotherNameReadsAsNone) {
    Storage("notes").write(notesOf(kMarker));
    const auto key = keyOf("notes");
    ASSERT_TRUE(key.has_value());
    // Without this key the read below would give none merely because no key is found, and would
    // prove nothing about the name.
    ASSERT_TRUE(keychain_.createItem("copy", keyAttributes("copied"), *key).has_value());
    std::filesystem::copy_file(fileOf("notes"), fileOf("copied"));

    EXPECT_EQ(Storage("copied").read(), std::nullopt);
    EXPECT_EQ(textOf(Storage("notes").read()), kMarker);
}

// Either nothing answers at the bus address, or the service answers but its default collection is
// locked.
enum class Outage { unreachable, locked };

// Also used as the test name suffix, so each text must be unique and made of letters, digits or
// underscores.
const char* nameOf(Outage outage) { return outage == Outage::unreachable ? "Unreachable" : "Locked"; }
void PrintTo(Outage value, std::ostream* out) { *out << nameOf(value); }

class SecuredStorageOutageTest : public SecuredStorageTest, public ::testing::WithParamInterface<Outage> {};

TEST_P(SecuredStorageOutageTest, NothingIsReadWrittenOrMade) {
    Storage("notes").write(notesOf(kMarker));
    const auto sealed = testbed::readFile(fileOf("notes"));
    ASSERT_TRUE(sealed.has_value());
    {
        // Lives only for this block; the checks after it rely on the old bus address being back.
        testbed::ScopedEnv environment;
        if (GetParam() == Outage::unreachable) {
            environment.set("DBUS_SESSION_BUS_ADDRESS",
                            "unix:path=" + (home_.runtimeDir() / "no-bus").string());
        } else {
            ASSERT_TRUE(session_->lockDefaultCollection().has_value());
        }
        Storage stored("notes");
        EXPECT_EQ(stored.read(), std::nullopt);
        // A write that made a new key or replaced the file now would lose the old value, so the
        // file must stay the same byte for byte.
        stored.write(notesOf("replacement"));
        EXPECT_EQ(testbed::readFile(fileOf("notes")), sealed);

        // This name has no key yet, so a write would first have to make one; no file may appear
        // without it.
        Storage("fresh").write(notesOf("fresh"));
        EXPECT_FALSE(std::filesystem::exists(fileOf("fresh")));
    }
    // The locked case ends above, as nothing here unlocks the collection again.
    if (GetParam() == Outage::unreachable) {
        // Back on the bus. GLib hands out its failed shared connection for a moment after the
        // outage, so the first lookups may still fail; then no key was made meanwhile, and the
        // old value is intact.
        ASSERT_TRUE(testbed::waitFor([&] { return keychain_.lookup(keyAttributes("fresh")).has_value(); }));
        EXPECT_EQ(keyOf("fresh"), std::nullopt);
        EXPECT_EQ(textOf(Storage("notes").read()), kMarker);
    }
}

INSTANTIATE_TEST_SUITE_P(Outages, SecuredStorageOutageTest,
                         ::testing::Values(Outage::unreachable, Outage::locked),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

TEST_F(SecuredStorageTest, ChangedElementIsSeenByLaterReads) {
    Storage storage("notes");
    storage.write(notesOf(kMarker));
    auto first = storage.read();
    ASSERT_TRUE(first.has_value() && first->size() == 1);
    // Changes the shared record in place, with no write, before the same instance is read again.
    first->front()->flagged = true;

    auto later = storage.read();
    ASSERT_TRUE(later.has_value() && later->size() == 1);
    // Compares pointers, not contents: both reads hand out the same Note.
    EXPECT_EQ(later->front(), first->front());
    EXPECT_TRUE(later->front()->flagged);

    // It reaches the file with the next write.
    storage.write(*later);
    auto reloaded = Storage("notes").read();
    ASSERT_TRUE(reloaded.has_value() && reloaded->size() == 1);
    EXPECT_TRUE(reloaded->front()->flagged);
}

TEST(SecuredStorageNameTest, NameThatIsNotAPlainFileNameIsAProgrammingError) {
    // Joined to a folder, "/notes" would replace the whole path and ".." would leave the folder.
    // Each death check runs in a child process, so the loop goes on to the next name.
    for (const char* name : {"", ".", "..", "a/b", "/notes"}) {
        EXPECT_DEATH(Storage{name}, "is not a plain file name") << '"' << name << '"';
    }
}

}  // namespace
}  // namespace tessary
