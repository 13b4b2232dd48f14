#include <gtest/gtest.h>

#include <string>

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

}  // namespace
