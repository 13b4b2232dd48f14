/*
 * Runs the favorites storage against its real file and checks what a change leaves there. A case
 * may first write a list to the file; its change then runs on one storage, the file is read back,
 * and a second storage answers questions about single regions. The steps keep this order, since
 * the second storage has to find the file as the first one left it. Together the cases pin the
 * written form: sorted, without duplicates, and written even when unmarking takes nothing away.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "placora/FavoritesStorage.h"
#include "platform_keychain_testing/KeyringTest.h"
#include "tessary/SecuredApplicationSupportStorage.h"

namespace placora {
namespace {

using Identifiers = std::vector<std::string>;

// The file as a storage made anew reads it.
std::optional<Identifiers> storedFavorites() {
    // No file and an empty list are two results here: the optional has no value for the first and
    // holds an empty vector for the second.
    return tessary::SecuredApplicationSupportStorage<Identifiers>(std::string(FavoritesStorage::kFileName)).read();
}

// One row of the table below. The members with a default may be left out of a row.
struct FavoritesCase {
    const char* name;
    // Written to the file before the storage is made; none leaves no file.
    std::optional<Identifiers> before = std::nullopt;
    // May call the storage several times and may hold expectations of its own.
    std::function<void(FavoritesStorage&)> change;
    // Compared as a whole, so order and repeats count: fr-2 before de-1 would fail where de-1
    // before fr-2 is expected.
    std::optional<Identifiers> after;
    // Asked of a storage made after the change, as after a restart.
    std::vector<std::pair<std::string, bool>> restartedAnswers = {};
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FavoritesCase.
void PrintTo(const FavoritesCase& testCase, std::ostream* out) { *out << testCase.name; }

// The real encrypted file under a home of the test's own, its key in a private keyring.
class FavoritesSystemTest : public platform_keychain_testing::KeyringTest,
                            public ::testing::WithParamInterface<FavoritesCase> {};

TEST_P(FavoritesSystemTest, MarkingChangesTheFileAndARestartReadsIt) {
    const auto& testCase = GetParam();
    if (testCase.before) {
        tessary::SecuredApplicationSupportStorage<Identifiers>(std::string(FavoritesStorage::kFileName))
            .write(*testCase.before);
        // A file that cannot be written or read back stops the case here, before the storage under
        // test could be blamed for it.
        ASSERT_EQ(storedFavorites(), testCase.before);
    }
    {
        // The block ends this storage before the file is read, so whatever the change left in
        // memory alone is gone by then.
        FavoritesStorage favorites;
        testCase.change(favorites);
    }
    EXPECT_EQ(storedFavorites(), testCase.after);
    FavoritesStorage restarted;
    for (const auto& [identifier, expected] : testCase.restartedAnswers) {
        EXPECT_EQ(restarted.isFavoriteRegion(identifier), expected) << identifier;
    }
}

// The last argument names each test after its row, so the names must differ and keep to the
// characters GoogleTest allows in a test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, FavoritesSystemTest,
    ::testing::Values(
        FavoritesCase{.name = "MarkedTwiceIsThereOnce",
                      .change = [](FavoritesStorage& favorites) {
                          favorites.markRegions(true, {"de-1"});
                          // Repeats de-1 next to a new region: three identifiers are passed in
                          // over the two calls and two are stored.
                          favorites.markRegions(true, {"de-1", "fr-2"});
                      },
                      .after = Identifiers{"de-1", "fr-2"},
                      .restartedAnswers = {{"de-1", true}, {"fr-2", true}}},
        // The file's duplicate and order show that the set was written back.
        FavoritesCase{.name = "UnmarkingANonFavoriteStillWrites",
                      .before = Identifiers{"fr-2", "de-1", "fr-2"},
                      .change = [](FavoritesStorage& favorites) { favorites.markRegions(false, {"us-9"}); },
                      .after = Identifiers{"de-1", "fr-2"},
                      .restartedAnswers = {{"de-1", true}, {"us-9", false}}},
        FavoritesCase{.name = "UnmarkingWithoutAFileWritesTheEmptySet",
                      .change = [](FavoritesStorage& favorites) { favorites.markRegions(false, {"de-1"}); },
                      .after = Identifiers{},
                      .restartedAnswers = {{"de-1", false}}},
        FavoritesCase{.name = "LetterCaseMakesADifferentFavorite",
                      .change = [](FavoritesStorage& favorites) {
                          favorites.markRegions(true, {"de-1"});
                          // Asks the same storage that has just marked de-1; the restarted one
                          // gets the same question below.
                          EXPECT_FALSE(favorites.isFavoriteRegion("DE-1"));
                      },
                      .after = Identifiers{"de-1"},
                      .restartedAnswers = {{"de-1", true}, {"DE-1", false}}},
        FavoritesCase{.name = "ARestartAnswersFromTheFile",
                      .before = Identifiers{"it-3"},
                      .change = [](FavoritesStorage& favorites) {
                          // From it-3 in the file this call gives de-1, it-3 and nl-4. The next
                          // takes away it-3, which came from the file, and nl-4, which was marked
                          // in this run, and leaves de-1.
                          favorites.markRegions(true, {"de-1", "nl-4"});
                          favorites.markRegions(false, {"it-3", "nl-4"});
                      },
                      .after = Identifiers{"de-1"},
                      .restartedAnswers = {{"de-1", true}, {"it-3", false}, {"nl-4", false}}}),
    [](const ::testing::TestParamInfo<FavoritesCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace placora
