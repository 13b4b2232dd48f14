/*
 * Checks the JSON envelopes, the wrappers that unpack them, the flattening of metadata and the
 * status check, without any network. Tables list texts or status codes with the expected outcome,
 * and the wrappers are called directly with made-up responses to see what reaches the handler.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "TestSupport.h"
#include "codrel/CodableMetadata.h"
#include "codrel/CodrelError.h"
#include "codrel/DataResponse.h"
#include "codrel/DataResponseWrapper.h"
#include "codrel/ErrorShell.h"
#include "codrel/ErrorWrapper.h"
#include "codrel/MessageResponse.h"
#include "codrel/StatusCheck.h"
#include "codrel/SuccessResponse.h"
#include "codrel/SuccessResponseWrapper.h"
#include "platform/json/Json.h"

namespace codrel {
namespace {

using test::Model;
// Reports only whether decoding worked; the values are looked at separately.
template <class T>
bool decodes(std::string_view text) {
    return platform::json::decode<T>(text).has_value();
}

TEST(EnvelopeTest, DecodesStrictly) {
    // Each text is tried against all four types, and none fits more than one. A null for an
    // optional member counts as absent, but a wrong type does not: success as the text yes fails.
    // An empty errors list decodes while a missing one fails, and data holding a number is no list
    // of texts.
    const struct {
        std::string json;
        bool dataResponse;
        bool errorShell;
        bool messageResponse;
        bool successResponse;
    } cases[] = {
        {R"({"data":{"name":"x"}})", true, false, false, false},
        {R"({"success":true})", false, false, false, false},
        {R"({"success":"yes","data":{"name":"x"}})", false, false, false, false},
        {R"({"success":null,"data":{"name":"x"}})", true, false, false, false},
        {R"({"errors":[]})", false, true, false, false},
        {R"({})", false, false, false, false},
        {R"({"errors":[{"status":"422"}]})", false, false, false, false},
        {R"({"errors":[{"message":null}]})", false, true, false, false},
        {R"({"message":""})", false, false, true, false},
        {R"({"success":false,"data":["a","b"]})", false, false, false, true},
        {R"({"data":[1]})", false, false, false, false},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(decodes<DataResponse<Model>>(row.json), row.dataResponse) << row.json;
        EXPECT_EQ(decodes<ErrorShell>(row.json), row.errorShell) << row.json;
        EXPECT_EQ(decodes<MessageResponse>(row.json), row.messageResponse) << row.json;
        EXPECT_EQ(decodes<SuccessResponse>(row.json), row.successResponse) << row.json;
    }
    const auto envelope =
        platform::json::decode<DataResponse<Model>>(R"({"success":false,"data":{"name":"x"}})");
    ASSERT_TRUE(envelope.has_value());
    // An optional equals false only when it holds false, so this also proves that the flag was not
    // dropped as absent.
    EXPECT_EQ(envelope->success, false);
    EXPECT_EQ(envelope->data.name, "x");
    const auto item = platform::json::decode<ErrorShell>(R"({"errors":[{"message":null}]})");
    // A null message leaves the item equal to one with no members set.
    EXPECT_EQ(item->errors.front(), ErrorResponse{});
}

TEST(EnvelopeTest, EncodingLeavesOutAbsentMembers) {
    const ErrorResponse item{.message = "m", .name = std::nullopt, .code = 7, .status = std::nullopt};
    // Absent members are left out rather than written as null. The next check shows that an empty
    // text counts as present.
    EXPECT_EQ(platform::json::encodeString(item).value(), R"({"message":"m","code":7})");
    EXPECT_EQ(platform::json::encodeString(MessageResponse{.message = ""}).value(), R"({"message":""})");
}

TEST(EnvelopeTest, WrappersPassThePayload) {
    // Wrapping an empty handler gives an empty one, so a caller testing the result still learns
    // that nobody listens.
    EXPECT_FALSE(DataResponseWrapper::wrap<Model>({}));
    EXPECT_FALSE(ErrorWrapper::wrap({}));
    EXPECT_FALSE(SuccessResponseWrapper::wrap({}));

    const HeaderFields headers{{"Date", "today"}};
    // One counter for all three wrappers: two data calls, two error calls and one success call
    // make the 5 checked at the end.
    int calls = 0;
    std::optional<Model> received;
    const auto data =
        DataResponseWrapper::wrap<Model>([&](std::optional<Model> model, std::optional<HeaderFields> h) {
            ++calls;
            received = model;
            EXPECT_EQ(h, headers);
        });
    // A missing response must still call the handler, with no model but with the headers.
    data(std::nullopt, headers);
    EXPECT_FALSE(received.has_value());
    data(DataResponse<Model>{.success = false, .data = Model{"x"}}, headers);
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(received->name, "x");

    std::optional<std::vector<ErrorResponse>> errors;
    const auto error = ErrorWrapper::wrap(
        [&](platform::Error e, std::optional<std::vector<ErrorResponse>> list, std::optional<HeaderFields>) {
            ++calls;
            errors = list;
            EXPECT_EQ(e.as<CodrelError>()->kind(), CodrelError::Kind::decodeError);
        });
    // An empty shell gives an empty list and a missing shell gives no list; the handler must be
    // able to tell them apart.
    error(CodrelError::decodeError().error(), ErrorShell{}, std::nullopt);
    ASSERT_TRUE(errors.has_value());
    EXPECT_TRUE(errors->empty());
    error(CodrelError::decodeError().error(), std::nullopt, std::nullopt);
    EXPECT_FALSE(errors.has_value());

    std::optional<std::vector<std::string>> texts;
    const auto success = SuccessResponseWrapper::wrap([&](auto list, auto) {
        texts = list;
        ++calls;
    });
    success(SuccessResponse{.success = std::nullopt, .data = {"a"}}, std::nullopt);
    EXPECT_EQ(texts, std::vector<std::string>{"a"});
    EXPECT_EQ(calls, 5);
}

// Passes itself to its base as the template argument, so the base can reach encode and kTypeName
// without virtual calls. The keys in the result are the names given in encode, not the member
// names.
struct Metadata : CodableMetadata<Metadata> {
    static constexpr std::string_view kTypeName = "Metadata";
    std::string deviceName;
    std::string osVersion;
    void encode(platform::json::ObjectEncoder& e) const {
        e.field("device_name", deviceName).field("os", osVersion);
    }
};

// Writes a number instead of a text, which build must refuse.
struct NestedMetadata : CodableMetadata<NestedMetadata> {
    static constexpr std::string_view kTypeName = "NestedMetadata";
    void encode(platform::json::ObjectEncoder& e) const { e.field("count", 3); }
};

TEST(CodableMetadataTest, FlattensIntoTexts) {
    Metadata metadata;
    metadata.deviceName = "box";
    metadata.osVersion = "12";
    const std::map<std::string, std::string> expected{{"device_name", "box"}, {"os", "12"}};
    EXPECT_EQ(metadata.build(), expected);
    // The statement runs in a child process, so its end does not stop the tests; the message must
    // name the type through kTypeName.
    EXPECT_DEATH(NestedMetadata().build(), "The corrupted metadata NestedMetadata");
}

TEST(StatusCheckTest, OnlyKnownSuccessCodesPass) {
    const auto url = *platform::URL::parse("https://api.test/");
    // An empty kind means the check passes. Codes without an enumerator are unknown whatever their
    // range: 299 fails although it lies among the successes, and 103 and 509 fail the same way.
    // Known codes outside success, such as 304 and 418, come back with their status.
    const struct {
        int status;
        std::optional<CodrelError::Kind> kind;
        std::optional<HTTPStatusCode> withStatus;
    } cases[] = {
        {200, std::nullopt, std::nullopt},
        {226, std::nullopt, std::nullopt},
        {208, std::nullopt, std::nullopt},
        {299, CodrelError::Kind::unknown, std::nullopt},
        {306, CodrelError::Kind::withStatus, HTTPStatusCode::switchProxy},
        {509, CodrelError::Kind::unknown, std::nullopt},
        {418, CodrelError::Kind::withStatus, HTTPStatusCode::imATeapot},
        {304, CodrelError::Kind::withStatus, HTTPStatusCode::notModified},
        {401, CodrelError::Kind::withStatus, HTTPStatusCode::unauthorized},
        {103, CodrelError::Kind::unknown, std::nullopt},
    };
    for (const auto& row : cases) {
        const auto checked = checkStatus(platform::HTTPURLResponse(url, row.status, {}), std::nullopt);
        EXPECT_EQ(checked.has_value(), !row.kind) << row.status;
        // Rows that should pass have no error to inspect, and reading the error of a result that
        // wrongly passed would be undefined.
        if (!row.kind || checked) continue;
        const auto* error = checked.error().as<CodrelError>();
        ASSERT_NE(error, nullptr) << row.status;
        EXPECT_EQ(error->kind(), *row.kind) << row.status;
        EXPECT_EQ(error->status(), row.withStatus) << row.status;
    }
    const platform::Error offline("NSURLErrorDomain", -1009, "offline");
    // The status is 200 on purpose: the transport error must win and come back as it was, not
    // wrapped in a CodrelError.
    const auto transport = checkStatus(platform::HTTPURLResponse(url, 200, {}), offline);
    ASSERT_FALSE(transport.has_value());
    EXPECT_TRUE(transport.error().is("NSURLErrorDomain", -1009));
    EXPECT_EQ(transport.error().as<CodrelError>(), nullptr);
    // With neither a response nor an error the result is still a failure, badResponse.
    const auto nothing = checkStatus(std::nullopt, std::nullopt);
    ASSERT_FALSE(nothing.has_value());
    EXPECT_EQ(nothing.error().as<CodrelError>()->kind(), CodrelError::Kind::badResponse);
}

}  // namespace
}  // namespace codrel
