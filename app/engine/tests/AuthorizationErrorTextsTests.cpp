/*
 * Checks how account refusals are turned into the fields to blame and into text for the person.
 * One table pairs every refusal with its reason, and a lookalike error shows that the typed value
 * decides, not the domain and code. The text tests first use the shipped string table and then a
 * small scoped one, to tell a localised text from the built-in sentence.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <optional>

#include "facetta/Localized.h"
#include "tavrin/AuthorizationErrorTexts.h"

namespace tavrin {
namespace {

using acctora::AuthorizationError;
using Reason = facetta::AuthorizationErrorReason;

TEST(AuthorizationErrorTexts, EachRefusalBlamesItsFields) {
    const struct {
        AuthorizationError error;
        Reason reason;
    } rows[] = {
        {AuthorizationError::emailAndPasswordEmpty, Reason::emailAndPassword},
        {AuthorizationError::emailEmpty, Reason::email},
        {AuthorizationError::passwordEmpty, Reason::password},
        {AuthorizationError::incorrectEmail, Reason::email},
        {AuthorizationError::wrongEmail, Reason::email},
        {AuthorizationError::emailTaken, Reason::email},
        {AuthorizationError::wrongPassword, Reason::password},
        {AuthorizationError::wrongPasswordOrEmail, Reason::emailAndPassword},
        {AuthorizationError::incorrectPassword, Reason::password},
        {AuthorizationError::longPassword, Reason::password},
        {AuthorizationError::wrongCode, Reason::locked},
        {AuthorizationError::codeNeeded, Reason::locked},
        {AuthorizationError::phoneCodeExpired, Reason::emailAndPassword},
    };
    // Breaks the build when a refusal is added without a row here. It compares only the counts, so
    // a duplicated row could still hide a missing one.
    static_assert(std::size(rows) == acctora::kAllAuthorizationErrors.size());
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.error));
        EXPECT_EQ(reason(platform::Error::from(row.error)), row.reason);
    }
}

TEST(AuthorizationErrorTexts, AForeignErrorBlamesNothingEvenWithTheSameCode) {
    // The wrong password's domain and code without its typed value: not an account refusal.
    const platform::Error lookalike("NSURLErrorDomain",
                                    static_cast<std::int64_t>(AuthorizationError::wrongPassword),
                                    "authorization.error.wrong_password");
    // No value is not the same as Reason::locked, which is a real reason, given for example for
    // wrongCode.
    EXPECT_EQ(reason(lookalike), std::nullopt);
}

// The table the program ships in its bundle, not one the test makes: a reason whose key it lacks
// would reach the person as the key.
TEST(AuthorizationErrorTexts, TheShippedTableSaysEveryRefusalInASentence) {
    for (const AuthorizationError error : acctora::kAllAuthorizationErrors) {
        const std::string text = errorDescription(error);
        SCOPED_TRACE(std::string(acctora::description(error)));
        ASSERT_FALSE(text.empty());
        // A raw key such as "authorization.error.wrong_password" has no space and starts in lower
        // case, so this check and the next one both catch it.
        EXPECT_NE(text.find(' '), std::string::npos) << text;
        // The cast matters: isupper is undefined for a negative char, which a non-ASCII first byte
        // can be.
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(text.front()))) << text;
    }
}

TEST(AuthorizationErrorTexts, TheTextIsTheLocalisedTextOfTheKeyOrTheSentenceItself) {
    // Holds only the wrong password's key, in both languages, so the German text must win over the
    // English one, and codeNeeded, absent from both, must fall back to its own sentence.
    facetta::ScopedStringTable table(std::make_shared<facetta::StringTable>(
        "de", facetta::StringTable::Texts{{"authorization.error.wrong_password", "Falsches Passwort"}},
        facetta::StringTable::Texts{{"authorization.error.wrong_password", "Wrong password"}}));
    EXPECT_EQ(errorDescription(AuthorizationError::wrongPassword), "Falsches Passwort");
    EXPECT_EQ(errorDescription(AuthorizationError::codeNeeded), "OTP verification is required.");
}

}  // namespace
}  // namespace tavrin
