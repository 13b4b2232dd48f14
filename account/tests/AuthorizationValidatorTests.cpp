/*
 * Checks the validator's two jobs: judging an e-mail and password before a request, and turning
 * the backend's errors into an AuthorizationError afterwards. Both are driven by tables whose
 * expected value is optional, where none means valid input in the first table and an untranslated
 * error in the second. The last test pins the texts that the error cases carry.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AccountTestSupport.h"
#include "acctora/AuthorizationValidator.h"

namespace {

using acctora::AuthorizationError;
using acctora::AuthorizationRequestKind;
using acctora::AuthorizationValidator;
using acctora::testing::backendItem;
using acctora::testing::connectionError;

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(AuthorizationValidatorTest, ChecksInputCountingUserPerceivedCharacters) {
    // A letter followed by a separate combining mark: three bytes, but one character to the user.
    const std::string combiningAccent = "e\xCC\x81";
    // Several emoji joined into one visible character that takes 18 bytes.
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    // Lengths from 8 to 50 characters pass. Six digits, the accented letter and the family make 8,
    // while six digits and the family make 7 and fail, although they take 24 bytes. Fifty accented
    // letters pass at 150 bytes. Emptiness is judged before length, so an empty e-mail with the
    // password abc reports the e-mail, and two empty fields have a case of their own.
    const struct {
        const char* name;
        std::string email;
        std::optional<std::string> password;  // none: the e-mail-only check
        std::optional<AuthorizationError> expected;
    } cases[] = {
        {"8 characters", "a@b.cd", "12345678", std::nullopt},
        {"50 characters", "a@b.cd", repeated("x", 50), std::nullopt},
        {"8 with an accent and a family", "a@b.cd", "123456" + combiningAccent + family, std::nullopt},
        {"50 with accents", "a@b.cd", repeated(combiningAccent, 50), std::nullopt},
        {"7 characters", "a@b.cd", "1234567", AuthorizationError::incorrectPassword},
        {"7 with a family", "a@b.cd", "123456" + family, AuthorizationError::incorrectPassword},
        {"51 characters", "a@b.cd", repeated("x", 51), AuthorizationError::longPassword},
        {"both empty", "", "", AuthorizationError::emailAndPasswordEmpty},
        {"empty e-mail, short password", "", "abc", AuthorizationError::emailEmpty},
        {"empty password", "a@b.cd", "", AuthorizationError::passwordEmpty},
        {"spaces only", "   ", "12345678", AuthorizationError::incorrectEmail},
        {"e-mail only: spaces", "   ", std::nullopt, AuthorizationError::incorrectEmail},
        {"e-mail only: empty", "", std::nullopt, AuthorizationError::emailEmpty},
        {"e-mail only: valid", "anna.lee@example.com", std::nullopt, std::nullopt},
    };
    const AuthorizationValidator validator;
    for (const auto& c : cases) {
        // No password selects the overload that checks the e-mail alone. That differs from an
        // empty password, which is checked and refused as passwordEmpty.
        const auto result = c.password ? validator.validate(c.email, *c.password) : validator.validate(c.email);
        EXPECT_EQ(result, c.expected) << c.name;
    }
}

TEST(AuthorizationValidatorTest, TranslatesBackendErrorsForTheRequestKind) {
    // Names match regardless of letter case, and the order of the items does not matter. The
    // request kind decides the meaning: e-mail and password together are wrong credentials at
    // sign-in but a taken e-mail at sign-up. Status 423 outranks the item's name, and an unnamed
    // item is passed over when a later one can be translated.
    const struct {
        const char* name;
        std::vector<platform::Error> errors;
        AuthorizationRequestKind kind;
        std::optional<AuthorizationError> expected;  // none: the first error comes back unchanged
    } cases[] = {
        {"e-mail and password at sign-in", {backendItem("Email"), backendItem("PASSWORD")},
         AuthorizationRequestKind::signIn, AuthorizationError::wrongPasswordOrEmail},
        {"password and e-mail at sign-in", {backendItem("password"), backendItem("email")},
         AuthorizationRequestKind::signIn, AuthorizationError::wrongPasswordOrEmail},
        {"e-mail and password at sign-up", {backendItem("Email"), backendItem("PASSWORD")},
         AuthorizationRequestKind::signUp, AuthorizationError::emailTaken},
        {"password at sign-in", {backendItem("password")}, AuthorizationRequestKind::signIn,
         AuthorizationError::wrongPassword},
        {"password at a code check", {backendItem("password")}, AuthorizationRequestKind::codeCheck,
         AuthorizationError::incorrectPassword},
        {"locked status with a name", {backendItem("email", 423)}, AuthorizationRequestKind::signIn,
         AuthorizationError::codeNeeded},
        {"locked name", {backendItem("locked")}, AuthorizationRequestKind::signUp, AuthorizationError::codeNeeded},
        {"unnamed, then code", {backendItem(std::nullopt), backendItem("code")}, AuthorizationRequestKind::codeCheck,
         AuthorizationError::wrongCode},
        {"connection error", {connectionError()}, AuthorizationRequestKind::signIn, std::nullopt},
        {"unknown name", {backendItem("region")}, AuthorizationRequestKind::signIn, std::nullopt},
        {"unnamed item", {backendItem(std::nullopt)}, AuthorizationRequestKind::signIn, std::nullopt},
    };
    const AuthorizationValidator validator;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = validator.error(c.errors, c.kind);
        // Even an error that cannot be translated must come back, so a non-empty list never yields
        // nothing.
        ASSERT_TRUE(error);
        if (c.expected) {
            ASSERT_NE(error->as<AuthorizationError>(), nullptr);
            EXPECT_EQ(*error->as<AuthorizationError>(), *c.expected);
            EXPECT_EQ(error->description(), acctora::description(*c.expected));
        } else {
            EXPECT_EQ(error->as<AuthorizationError>(), nullptr);
            // Domain, code and description together show that the first error was handed through
            // and not wrapped in a new one.
            EXPECT_TRUE(error->is(c.errors.front().domain(), c.errors.front().code()));
            EXPECT_EQ(error->description(), c.errors.front().description());
        }
    }
    // Only an empty list is expected to give no error.
    EXPECT_EQ(validator.error({}, AuthorizationRequestKind::signIn), std::nullopt);
}

TEST(AuthorizationErrorTest, TheCodeCasesCarrySentencesTheOthersKeys) {
    // Adding a case to the list fails here, a reminder to decide which kind of text it carries.
    EXPECT_EQ(acctora::kAllAuthorizationErrors.size(), 13u);
    EXPECT_EQ(acctora::description(AuthorizationError::emailAndPasswordEmpty), "authorization.error.empty_fields");
    EXPECT_EQ(acctora::description(AuthorizationError::wrongPasswordOrEmail), "authorization.error.wrong_fields");
    EXPECT_EQ(acctora::description(AuthorizationError::wrongCode), "otp.error.wrong_code");
    // These two descriptions are finished English sentences; the three above are keys.
    EXPECT_EQ(acctora::description(AuthorizationError::codeNeeded), "OTP verification is required.");
    EXPECT_EQ(acctora::description(AuthorizationError::phoneCodeExpired),
              "Verification code is expired, please resend code");
}

}  // namespace
