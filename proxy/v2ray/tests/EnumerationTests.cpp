/*
 * Checks the string form of the model's enumerations in two ways. One test walks a compile-time
 * list of enumeration types and takes their cases through writing and reading. The other uses a
 * table of chosen inputs to show that near misses are rejected and with which kind of failure.
 * Both reduce a read to a CaseOutcome, so results of different enumeration types can be compared
 * alike.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "V2RayTestSupport.h"
#include "sorvex/Configuration.h"
#include "sorvex/CryptMethod.h"
#include "sorvex/FreedomOutbound.h"
#include "sorvex/Network.h"
#include "sorvex/SocksInbound.h"

namespace sorvex::V2RaySettings::test {
namespace {

// Holds types only and is never instantiated; the pack is the list.
template <class... E>
struct EnumerationList {
    static constexpr std::size_t kCount = sizeof...(E);

    // The comma fold calls the visitor once per type, in list order. The type is passed as an
    // explicit template argument, since there is no value to deduce it from.
    template <class Visit>
    static void forEach(Visit&& visit) {
        (visit.template operator()<E>(), ...);
    }
};

// Every string enumeration of the model.
using AllEnumerations = EnumerationList<
    ProtocolType, CryptMethod, Inbound::Sniffing::DestinationOverrride, Inbound::Allocate::Strategy,
    Log::Level, API::Service, Routing::DomainStrategy, Routing::Rule::RuleProtocol, Network,
    FreedomOutbound::DomainStrategy, SocksInbound::AuthMethod, Stream::Network, Stream::Security,
    SocketOptions::TransportProxy, TCP::Header::HeaderType, HTTPHeaders::CodingKeys, KCP::Header::HeaderType,
    QUIC::Header::HeaderType, QUIC::Security, TLS::Certificate::Usage>;
// Update this number when an enumeration is added to the list or removed from it; otherwise the
// build stops here.
static_assert(AllEnumerations::kCount == 20);

// The case read from a JSON value, as its position in the declaration, or where reading failed.
using CaseOutcome = std::variant<int, Failure>;

// Decodes one JSON value as E, and returns either the number of the case or the failure.
template <class E>
CaseOutcome readCase(const Json& value) {
    // Going through text turns the test's Json value into the nlohmann::json document that
    // decodeWith is given.
    const auto document = nlohmann::json::parse(value.dump());
    auto decoded = platform::json::decodeWith(document, decodeEnumeration<E>);
    if (!decoded) return failureOf(decoded.error());
    // The cast to int drops the enumeration type, which lets the readers of unrelated enumerations
    // share one return type.
    return static_cast<int>(std::to_underlying(*decoded));
}

// Gives the expected outcome for a case, using the same conversion as readCase so that the two
// compare equal.
template <class E>
CaseOutcome is(E value) {
    return static_cast<int>(std::to_underlying(value));
}

// Wraps a failure kind in the same variant, so that a table row can expect an error as easily as a
// case.
CaseOutcome fails(Kind kind) { return Failure{kind, ""}; }

TEST(V2RayEnumerationTest, EveryCaseWritesItsDistinctStringAndReadsBackAsItself) {
    AllEnumerations::forEach([]<class E>() {
        SCOPED_TRACE(std::string(CaseTable<E>::kTypeName));
        std::set<std::string_view> texts;
        for (const E value : platform::allCases<E>()) {
            const std::string_view text = rawValue(value);
            EXPECT_FALSE(text.empty());
            // The insert reports false when the text is already in the set, which catches two
            // cases that share a string.
            EXPECT_TRUE(texts.insert(text).second) << text << " names two cases";
            EXPECT_EQ(written(encoded(value)), Json(text));
            EXPECT_EQ(platform::fromRaw<E>(text), value);
            EXPECT_EQ(readCase<E>(Json(text)), is(value)) << text;
        }
        // The set also has to match the size of the case table, so a case skipped by the loop
        // would show up here.
        EXPECT_EQ(texts.size(), CaseTable<E>::kCases.size());
    });
}

TEST(V2RayEnumerationTest, OnlyTheExactStringReadsAsItsCase) {
    const struct {
        const char* name;
        // A plain function pointer is enough, because readCase has the same signature for any
        // enumeration.
        CaseOutcome (*read)(const Json&);
        Json value;
        // Three kinds of failure are told apart. A string that names no case, such as "udp,tcp"
        // where only "tcp,udp" is known, gives dataCorrupted. A number or a list gives
        // typeMismatch, and null gives valueNotFound. Matching is by exact text, so "chacha20" and
        // "chacha20-ietf" read as two different ciphers and neither is taken as a prefix of the
        // other.
        CaseOutcome outcome;
    } cases[] = {
        {"cipher by its string", readCase<CryptMethod>, "chacha20-ietf-poly1305",
         is(CryptMethod::chacha20ietfpoly1305)},
        {"cipher in capitals", readCase<CryptMethod>, "CHACHA20-IETF-POLY1305", fails(Kind::dataCorrupted)},
        {"chacha20 alone", readCase<CryptMethod>, "chacha20", is(CryptMethod::chacha20)},
        {"chacha20-ietf is another cipher", readCase<CryptMethod>, "chacha20-ietf",
         is(CryptMethod::chacha20ietf)},
        {"a case's name as text", readCase<CryptMethod>, "aes256cfb", fails(Kind::dataCorrupted)},
        {"destination override in capitals", readCase<Inbound::Sniffing::DestinationOverrride>, "TLS",
         fails(Kind::dataCorrupted)},
        {"log level in capitals", readCase<Log::Level>, "INFO", fails(Kind::dataCorrupted)},
        {"freedom strategy in small letters", readCase<FreedomOutbound::DomainStrategy>, "useip",
         fails(Kind::dataCorrupted)},
        {"freedom strategy", readCase<FreedomOutbound::DomainStrategy>, "UseIP",
         is(FreedomOutbound::DomainStrategy::useIP)},
        {"certificate usage capitalised", readCase<TLS::Certificate::Usage>, "Verify",
         fails(Kind::dataCorrupted)},
        {"certificate usage", readCase<TLS::Certificate::Usage>, "verify",
         is(TLS::Certificate::Usage::verify)},
        {"header type by its name", readCase<KCP::Header::HeaderType>, "wechatVideo",
         fails(Kind::dataCorrupted)},
        {"header type by its string", readCase<QUIC::Header::HeaderType>, "wechat-video",
         is(QUIC::Header::HeaderType::wechatVideo)},
        {"network by its name", readCase<Network>, "udpAndTCP", fails(Kind::dataCorrupted)},
        {"both networks, TCP first", readCase<Network>, "tcp,udp", is(Network::udpAndTCP)},
        {"both networks, UDP first", readCase<Network>, "udp,tcp", fails(Kind::dataCorrupted)},
        {"another core protocol", readCase<ProtocolType>, "vmess", fails(Kind::dataCorrupted)},
        {"protocol", readCase<ProtocolType>, "socks", is(ProtocolType::socks)},
        {"a number for a protocol", readCase<ProtocolType>, 1, fails(Kind::typeMismatch)},
        {"a number for a cipher", readCase<CryptMethod>, 0, fails(Kind::typeMismatch)},
        {"a list for a rule protocol", readCase<Routing::Rule::RuleProtocol>, Json::array({"bittorrent"}),
         fails(Kind::typeMismatch)},
        {"null for a security", readCase<Stream::Security>, nullptr, fails(Kind::valueNotFound)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Variants compare their active alternative first, so a failure can never equal a case
        // number.
        EXPECT_EQ(c.read(c.value), c.outcome);
    }
}

}  // namespace
}  // namespace sorvex::V2RaySettings::test
