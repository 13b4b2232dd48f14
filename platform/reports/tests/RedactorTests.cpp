#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "platform/base/Base64.h"
#include "platform/reports/Redactor.h"

namespace {

struct RedactionCase {
    const char* name;
    std::string input;
    std::string expected;
};

const RedactionCase kRedactionCases[] = {
    // Texts that must stay as they are.
    {"plain words", "Connected to Frankfurt #3 over WireGuard", "Connected to Frankfurt #3 over WireGuard"},
    {"clock time", "[2026-12-15 09:42:31 +0000] <main>", "[2026-12-15 09:42:31 +0000] <main>"},
    {"scope names", "std::string parlon::Client::send", "std::string parlon::Client::send"},
    {"version", "Version 3.0.1 (build 421)", "Version 3.0.1 (build 421)"},
    {"short hex address", "frame 0x7f12ab34cd56", "frame 0x7f12ab34cd56"},
    {"mangled symbol", "(_ZN8platform12CrashHandler7installERKNSt10filesystem4pathE+0x1c)",
     "(_ZN8platform12CrashHandler7installERKNSt10filesystem4pathE+0x1c)"},
    {"library path", "/usr/lib/x86_64-linux-gnu/libQt6Core.so.6",
     "/usr/lib/x86_64-linux-gnu/libQt6Core.so.6"},
    {"home folder prefix of another", "/home/alice/x", "/home/alice/x"},
    {"URL without query", "https://api.tavrin.test/v1/servers", "https://api.tavrin.test/v1/servers"},
    {"long plain word", "internationalizationalisms", "internationalizationalisms"},
    // Texts that name the user, the machine or the network.
    {"e-mail", "signed in as jo.doe+vpn@mail.example.org.", "signed in as <email>."},
    {"IPv4", "peer 203.0.113.7:51820 answered", "peer <ip>:51820 answered"},
    {"IPv6 compressed", "route fe80::1c2:3ff:fe4d:5e6f dev wg0", "route <ip> dev wg0"},
    {"IPv6 full", "2001:db8:0:0:1:2:3:4", "<ip>"},
    {"MAC with colons", "bssid 0a:1b:2c:3d:4e:5f", "bssid <mac>"},
    {"MAC with dashes", "0A-1B-2C-3D-4E-5F", "<mac>"},
    {"URL query and fragment", "GET https://api.tavrin.test/v1/login?user=jo&pass=x#top done",
     "GET https://api.tavrin.test/v1/login?<redacted> done"},
    {"URL fragment", "https://tavrin.test/account#token=abc", "https://tavrin.test/account#<redacted>"},
    {"bearer token", "Authorization: Bearer abc.DEF-123_x/y+z=", "Authorization: Bearer <token>"},
    {"JWT", "token eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sflKxwRJSMeKKF2QT4fwpM ok", "token <token> ok"},
    {"UUID", "device 123e4567-e89b-12d3-a456-426614174000", "device <hex>"},
    {"long hex", "key 00112233445566778899aabbccddeeff", "key <hex>"},
    {"Base64", "secret q8Zr3VbX0pLm4NcT7YwK2sJd9Hf1Ga6E=", "secret <base64>"},
    {"home folder", "opened /home/al/.local/share/tavrin/footprints",
     "opened ~/.local/share/tavrin/footprints"},
    {"home folder alone", "cwd /home/al", "cwd ~"},
    {"several kinds", "a@b.io from 10.0.0.1", "<email> from <ip>"},
    {"IPv4-mapped IPv6", "peer ::ffff:192.0.2.128 and [::ffff:10.1.2.3]:443", "peer <ip> and [<ip>]:443"},
    {"IPv6 with dotted tail", "64:ff9b::203.0.113.9 ok", "<ip> ok"},
    {"IPv6 at sentence end", "route fe80::1.", "route <ip>."},
    {"password in URL", "proxy https://jo:s3cret@10.0.0.1:8080/pac", "proxy https://<redacted>@<ip>:8080/pac"},
    {"user part and query", "http://token@host/x?y=1 end", "http://<redacted>@host/x?<redacted> end"},
    {"URL inside a URL", "http://x/r=https://jo:pw@host", "http://x/r=https://<redacted>@host"},
    {"WireGuard key without digits in long pieces", "key Ab/cD+eFgH/iJ+kLm/nOp+qRs/tUv+wXy/zAb+cDeF9=",
     "key <base64>"},
    {"upper-case bearer", "BEARER x", "BEARER <token>"},
};

TEST(RedactorTest, RedactsWhatNamesTheUserAndKeepsTheRest) {
    const platform::Redactor redactor("/home/al/");
    for (const RedactionCase& item : kRedactionCases) {
        EXPECT_EQ(redactor.redact(item.input), item.expected) << item.name;
    }
}

TEST(RedactorTest, RootAsHomeRedactsNoPaths) {
    EXPECT_EQ(platform::Redactor("/").redact("/usr/bin/tavrin"), "/usr/bin/tavrin");
}

// A WireGuard key is 32 random bytes in padded Base64: every one is caught, whatever its pieces
// between "/" and "+" look like.
TEST(RedactorTest, RedactsEveryWireGuardKey) {
    const platform::Redactor redactor("/home/al");
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 2000; ++i) {
        std::array<std::uint8_t, 32> key{};
        for (auto& b : key) b = static_cast<std::uint8_t>(byte(random));
        const std::string text = platform::base64Encode(key);
        EXPECT_EQ(redactor.redact("PublicKey = " + text), "PublicKey = <base64>") << text;
        EXPECT_EQ(redactor.redact("publicKey=" + text + " sent"), "<base64> sent") << text;
    }
}

// An answer's header of any length, as one run or as words: the redactor neither recurses on the
// length nor leaves a secret inside it.
TEST(RedactorTest, LongTextsAreRedactedWhole) {
    const platform::Redactor redactor("/home/al");
    const std::size_t length = 1 << 20;
    std::string marks;
    while (marks.size() < length) marks += "a://";
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"e-mail with a long local part", std::string(length, 'q') + "@mail.example.org", "<email>"},
        {"local part without a domain", std::string(length, 'q') + "@", std::string(length, 'q') + "@"},
        {"colons", std::string(length, ':'), std::string(length, ':')},
        {"URL marks", marks, marks},
        {"digits", std::string(length, '7'), "<hex>"},
        {"query", "https://h/?" + std::string(length, 'q'), "https://h/?<redacted>"},
    };
    for (const auto& c : cases) {
        const std::string redacted = redactor.redact(c.text);
        // Compared whole, but never printed whole.
        EXPECT_TRUE(redacted == c.expected) << c.name << ": " << redacted.substr(0, 80);
    }
}

}  // namespace
