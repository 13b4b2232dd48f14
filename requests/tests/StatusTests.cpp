#include <gtest/gtest.h>

#include <optional>

#include "codrel/CodrelError.h"
#include "codrel/HTTPStatusCode.h"

namespace codrel {
namespace {

TEST(HTTPStatusCodeTest, SixtyOneCasesWithTheirCategory) {
    EXPECT_EQ(kHTTPStatusCodeCases.size(), 61u);
    for (const auto& entry : kHTTPStatusCodeCases) {
        const int raw = rawValue(entry.code);
        EXPECT_EQ(httpStatusCode(raw), entry.code) << raw;
        EXPECT_NE(category(entry.code), HTTPStatusCategory::unknown) << raw;
        EXPECT_EQ(rawValue(category(entry.code)), raw / 100 * 100) << raw;
    }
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
    EXPECT_EQ(httpStatusCategory(150), std::nullopt);
    EXPECT_EQ(httpStatusCategory(600), std::nullopt);
    EXPECT_EQ(httpStatusCategory(500), HTTPStatusCategory::serverError);
    EXPECT_EQ(kHTTPStatusCategoryAllCases.front(), HTTPStatusCategory::unknown);
    EXPECT_EQ(kHTTPStatusCategoryAllCases.back(), HTTPStatusCategory::serverError);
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
    EXPECT_TRUE(decode.is(kCodrelErrorDomain, 5));
    EXPECT_EQ(decode.as<CodrelError>()->status(), std::nullopt);
    EXPECT_EQ(platform::Error("NSURLErrorDomain", -999, "cancelled").as<CodrelError>(), nullptr);
}

}  // namespace
}  // namespace codrel
