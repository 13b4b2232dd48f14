/*
 * Checks three value types against their own tables: HTTP status codes, their categories, and the
 * library's error type once it is wrapped in a platform error. The status tests walk the case
 * tables rather than repeat them, so a new row is covered without a change here. Fixed numbers
 * then pin what the tables cannot show, such as gaps that must stay empty.
 */
#include <gtest/gtest.h>

#include <optional>

#include "codrel/CodrelError.h"
#include "codrel/HTTPStatusCode.h"

namespace codrel {
namespace {

TEST(HTTPStatusCodeTest, EachCaseWithItsCategory) {
    // Declaration order is ascending order, and no number or name has two cases.
    for (std::size_t index = 1; index < kHTTPStatusCodeCases.size(); ++index) {
        // Neighbours are enough to prove the order, since less-than carries along the table. Names
        // follow no order, so the inner loop compares each with all earlier ones.
        EXPECT_LT(rawValue(kHTTPStatusCodeCases[index - 1].code), rawValue(kHTTPStatusCodeCases[index].code));
        for (std::size_t earlier = 0; earlier < index; ++earlier) {
            EXPECT_NE(kHTTPStatusCodeCases[earlier].name, kHTTPStatusCodeCases[index].name);
        }
    }
    // Every number that has a case is that case's number.
    for (int raw = -1; raw < 1000; ++raw) {
        if (const auto code = httpStatusCode(raw)) {
            EXPECT_EQ(rawValue(*code), raw);
        }
    }
    // The answers a backend gives are known.
    for (const int raw : {200, 201, 204, 301, 302, 304, 400, 401, 403, 404, 409, 422, 429, 500, 502, 503}) {
        EXPECT_TRUE(httpStatusCode(raw).has_value()) << raw;
    }
    for (const auto& entry : kHTTPStatusCodeCases) {
        EXPECT_FALSE(entry.name.empty());
        EXPECT_EQ(name(entry.code), entry.name);
        const int raw = rawValue(entry.code);
        EXPECT_EQ(httpStatusCode(raw), entry.code) << raw;
        EXPECT_NE(category(entry.code), HTTPStatusCategory::unknown) << raw;
        // Integer division drops the last two digits: 226 / 100 * 100 is 200, the raw value of
        // success.
        EXPECT_EQ(rawValue(category(entry.code)), raw / 100 * 100) << raw;
    }
    // Gaps inside a known hundred give no code either; the lookup does not round 299 down to a
    // neighbour.
    for (const int raw : {0,   99,  103, 209, 225, 227, 299, 309, 419, 420, 425,
                          427, 430, 432, 450, 452, 499, 509, 512, 600, -200}) {
        EXPECT_EQ(httpStatusCode(raw), std::nullopt) << raw;
    }
    EXPECT_EQ(httpStatusCode(226), HTTPStatusCode::iMUsed);
    EXPECT_EQ(category(HTTPStatusCode::iMUsed), HTTPStatusCategory::success);
    EXPECT_EQ(name(HTTPStatusCode::continue_), "continue");
}

TEST(HTTPStatusCodeTest, CategoryFromRawValue) {
    EXPECT_EQ(httpStatusCategory(0), HTTPStatusCategory::unknown);
    // The argument is a category's own number, not a status code, so 150 is refused rather than
    // read as 100.
    EXPECT_EQ(httpStatusCategory(150), std::nullopt);
    EXPECT_EQ(httpStatusCategory(600), std::nullopt);
    EXPECT_EQ(httpStatusCategory(500), HTTPStatusCategory::serverError);
    // Each category is its number's, in ascending order.
    int previous = -1;
    // Starting from -1 lets the unknown category, whose number is 0, pass the first comparison.
    for (const auto category : kHTTPStatusCategoryAllCases) {
        EXPECT_EQ(httpStatusCategory(rawValue(category)), category);
        EXPECT_GT(rawValue(category), previous);
        previous = rawValue(category);
    }
}

TEST(CodrelErrorTest, TravelsInsideAPlatformError) {
    const platform::Error error = CodrelError::withStatus(HTTPStatusCode::unauthorized).error();
    EXPECT_EQ(error.domain(), kCodrelErrorDomain);
    EXPECT_EQ(error.code(), 0);
    EXPECT_EQ(error.description(), "withStatus(unauthorized)");
    const auto* typed = error.as<CodrelError>();
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->kind(), CodrelError::Kind::withStatus);
    EXPECT_EQ(typed->status(), HTTPStatusCode::unauthorized);

    const platform::Error decode = CodrelError::decodeError().error();
    // The platform code tells the kinds apart: 0 for withStatus above, 5 here. A kind without a
    // status answers nullopt.
    EXPECT_TRUE(decode.is(kCodrelErrorDomain, 5));
    EXPECT_EQ(decode.as<CodrelError>()->status(), std::nullopt);
    // An error that did not come from a CodrelError yields null, not a converted value.
    EXPECT_EQ(platform::Error("NSURLErrorDomain", -999, "cancelled").as<CodrelError>(), nullptr);
}

}  // namespace
}  // namespace codrel
