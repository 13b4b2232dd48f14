#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "helpertool/tunnels/OpenVPNAllowlist.h"

namespace {

using namespace helpertool::tunnels;
using namespace std::string_literals;

constexpr const char* kTail = "redirect-gateway \"def1\" \"ipv6\"\nblock-ipv6\n";

struct ConfigRow {
    const char* what;  // what the row shows, or what the text would let a caller do
    std::string text;
    std::optional<std::string> refusal{};    // the refusal text, or none when accepted
    std::optional<std::string> generated{};  // the written file, when accepted
};

// Parser and allowlist as one table: what OpenVPN would read from the text, and whether the
// helper passes it on (and as what) or refuses it with a text naming the directive alone.
TEST(OpenVPNConfig, ParsedWithOpenVPNsRulesAndCheckedAgainstTheAllowlist) {
    const std::string pem =
        "-----BEGIN CERTIFICATE-----\nMIIBszCCAVmgAwIBAgIU\nAbC+/9==\n-----END CERTIFICATE-----\n";
    const std::string staticKey =
        "#\n# 2048 bit OpenVPN static key\n#\n-----BEGIN OpenVPN Static key V1-----\n"
        "0123456789abcdef\n-----END OpenVPN Static key V1-----\n";
    // What every accepted configuration holds, as every back-end configuration does: a TLS client
    // that checks the server against its inline CA.
    const std::string ca = "<ca>\n" + pem + "</ca>\n";
    const std::string tls = "client\n" + ca;
    const ConfigRow rows[] = {
        {.what = "plain directives, each argument quoted again",
         .text = "client\ndev tun\nproto udp\nremote vpn.example.com 1194 udp\nauth-user-pass\n" + ca,
         .generated = "client\ndev \"tun\"\nproto \"udp\"\nremote \"vpn.example.com\" \"1194\" "
                      "\"udp\"\nauth-user-pass\n" +
                      ca + kTail},
        {.what = "a leading blank, as the back-end appends DNS lines",
         .text = tls + " dhcp-option DNS 10.0.0.53\n\t dhcp-option DNS 2001:DB8::53",
         .generated =
             tls + "dhcp-option \"DNS\" \"10.0.0.53\"\ndhcp-option \"DNS\" \"2001:db8::53\"\n" + kTail},
        {.what = "double and single quotes, backslash escapes inside double quotes",
         .text = tls +
                 "verify-x509-name \"C=US, O=A \\\"B\\\" \\\\ C\" subject\nverify-x509-name 'CN=x\\y' name\n",
         .generated = tls +
                      "verify-x509-name \"C=US, O=A \\\"B\\\" \\\\ C\" \"subject\"\n"
                      "verify-x509-name \"CN=x\\\\y\" \"name\"\n" +
                      kTail},
        {.what = "comments where a parameter would start; not inside one",
         .text = "# a comment\n; another\nclient # trailing\nverb 3;4\nnobind ;x\n",
         .refusal = "unsupported directive: verb"},
        {.what = "comments dropped",
         .text = "# a comment\n; another\nclient # trailing\nnobind ;x\n" + ca,
         .generated = "client\nnobind\n" + ca + kTail},
        {.what = "a leading -- is read away, as OpenVPN does",
         .text = "--client\n--up /bin/sh\n",
         .refusal = "unsupported directive: up"},
        {.what = "inline blocks rebuilt from their PEM lines; comments and blanks dropped",
         .text = "client\n<ca>\n" + pem + "\n" + pem + "</ca>\n  <tls-crypt>\n" + staticKey +
                 "  </tls-crypt> trailing\n",
         .generated = "client\n<ca>\n" + pem + pem +
                      "</ca>\n<tls-crypt>\n-----BEGIN OpenVPN Static key V1-----\n"
                      "0123456789abcdef\n-----END OpenVPN Static key V1-----\n</tls-crypt>\n" +
                      kTail},
        {.what = "redirect-gateway with its flags",
         .text = tls + "redirect-gateway def1 ipv6\n",
         .generated = tls + "redirect-gateway \"def1\" \"ipv6\"\n" + kTail},
        {.what = "routes and numbers reprinted",
         .text = tls + "route 10.9.0.0 255.255.0.0 vpn_gateway 0010\nroute-ipv6 FD00::/64\nkeepalive 10 60\n",
         .generated = tls +
                      "route \"10.9.0.0\" \"255.255.0.0\" \"vpn_gateway\" \"10\"\nroute-ipv6 \"fd00::/64\"\n"
                      "keepalive \"10\" \"60\"\n" +
                      kTail},
        {.what = "tls-client with pull in place of client",
         .text = "tls-client\npull\n" + ca,
         .generated = "tls-client\npull\n" + ca + kTail},

        {.what = "run a tunnel in clear: no text at all",
         .text = "",
         .refusal = "invalid configuration: neither client nor tls-client with pull"},
        {.what = "run a tunnel in clear: only a device and a peer",
         .text = "dev tun\nremote 10.0.0.1 1194\n",
         .refusal = "invalid configuration: neither client nor tls-client with pull"},
        {.what = "a TLS client that takes no settings from the server",
         .text = "tls-client\n" + ca,
         .refusal = "invalid configuration: neither client nor tls-client with pull"},
        {.what = "accept any server's certificate: no CA",
         .text = "client\nremote 10.0.0.1 1194\n<cert>\n" + pem + "</cert>\n",
         .refusal = "invalid configuration: no inline <ca>"},

        {.what = "inject a directive through a line break in a DNS value",
         .text = "dhcp-option DNS 1.2.3.4\nup /bin/sh",
         .refusal = "unsupported directive: up"},
        {.what = "hide a directive behind a NUL byte",
         .text = "client\0\nup /bin/sh\n"s,
         .refusal = "invalid configuration: a NUL byte"},
        {.what = "an unknown directive",
         .text = "client\nfrobnicate 1\n",
         .refusal = "unsupported directive: frobnicate"},
        {.what = "a directive of a patched build",
         .text = "scramble  password\n",
         .refusal = "unsupported directive: scramble (it needs a patched OpenVPN build, which this helper "
                    "does not run)"},
        {.what = "read a root-only file as the CA",
         .text = "ca /etc/passwd\n",
         .refusal = "unsupported directive: ca"},
        {.what = "read credentials from a file",
         .text = "auth-user-pass /x\n",
         .refusal = "unsupported directive: auth-user-pass"},
        {.what = "run a script as root",
         .text = "up \"/bin/sh -c id\"\n",
         .refusal = "unsupported directive: up"},
        {.what = "let scripts run",
         .text = "script-security 2\n",
         .refusal = "unsupported directive: script-security"},
        {.what = "load a plug-in into root",
         .text = "plugin x.so\n",
         .refusal = "unsupported directive: plugin"},
        {.what = "open a management port",
         .text = "management 0.0.0.0 7505\n",
         .refusal = "unsupported directive: management"},
        {.what = "write a root-owned file",
         .text = "log /etc/cron.d/x\n",
         .refusal = "unsupported directive: log"},
        {.what = "write a status file",
         .text = "status /etc/x\n",
         .refusal = "unsupported directive: status"},
        {.what = "read another configuration",
         .text = "config /tmp/x.conf\n",
         .refusal = "unsupported directive: config"},
        {.what = "set an environment for hooks",
         .text = "setenv PATH /tmp\n",
         .refusal = "unsupported directive: setenv"},
        {.what = "run another ip program",
         .text = "iproute /tmp/ip\n",
         .refusal = "unsupported directive: iproute"},
        {.what = "a file key behind an inline tag's name",
         .text = "key /root/key.pem\n",
         .refusal = "unsupported directive: key"},
        {.what = "an inline block of an unlisted kind",
         .text = "<connection>\nremote x\n</connection>\n",
         .refusal = "unsupported directive: connection"},
        {.what = "a script smuggled inside an inline block",
         .text = "<ca>\n" + pem + "up /bin/sh\n</ca>\n",
         .refusal = "unsupported directive: ca"},
        {.what = "a key label in the CA block",
         .text = "<ca>\n-----BEGIN PRIVATE KEY-----\nAA==\n-----END PRIVATE KEY-----\n</ca>\n",
         .refusal = "unsupported directive: ca"},
        {.what = "an inline block never closed",
         .text = "<ca>\n" + pem,
         .refusal = "invalid configuration: line 1: no closing </ca>"},
        {.what = "a device that is not a tun", .text = "dev tap0\n", .refusal = "unsupported directive: dev"},
        {.what = "a flag redirect-gateway does not know",
         .text = "redirect-gateway def1 block-local\n",
         .refusal = "unsupported directive: redirect-gateway"},
        {.what = "a DNS value that is no address",
         .text = "dhcp-option DNS 1.2.3.4;id\n",
         .refusal = "unsupported directive: dhcp-option"},
        {.what = "a DHCP option other than DNS and DOMAIN",
         .text = "dhcp-option NTP 1.2.3.4\n",
         .refusal = "unsupported directive: dhcp-option"},
        {.what = "a port out of range",
         .text = "remote 10.0.0.1 65536\n",
         .refusal = "unsupported directive: remote"},
        {.what = "compression on", .text = "comp-lzo yes\n", .refusal = "unsupported directive: comp-lzo"},
        {.what = "an argument the rule does not take",
         .text = "nobind 1\n",
         .refusal = "unsupported directive: nobind"},
        {.what = "the name, never the arguments, in the text",
         .text = "up secret-argument\n",
         .refusal = "unsupported directive: up"},
        {.what = "control characters in a name shown as ?",
         .text = "u\\ p\r\n",
         .refusal = "unsupported directive: u?p"},
        {.what = "an unclosed quote",
         .text = "verify-x509-name \"CN=x\n",
         .refusal = "invalid configuration: line 1: no closing quotation (\")"},
        {.what = "an escape OpenVPN stops on",
         .text = "verify-x509-name \"CN=\\x\"\n",
         .refusal =
             "invalid configuration: line 1: a backslash before a character other than \\, \" or a blank"},
        {.what = "a line over 4 KiB",
         .text = "client\n# " + std::string(4096, 'x') + "\n",
         .refusal = "invalid configuration: line 2: longer than 4096 bytes"},
        {.what = "more parameters than OpenVPN reads (it would drop the rest)",
         .text =
             [] {
                 std::string line = "redirect-gateway";
                 for (int flag = 0; flag < 16; ++flag) line += " def1";
                 return line;
             }(),
         .refusal = "invalid configuration: line 1: too many parameters"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto checked = checkOpenVPNConfig(row.text);
        if (row.refusal) {
            ASSERT_FALSE(checked.has_value());
            EXPECT_EQ(checked.error(), *row.refusal);
        } else {
            ASSERT_TRUE(checked.has_value()) << checked.error();
            EXPECT_EQ(writeOpenVPNConfig(*checked), *row.generated);
        }
    }
}

// The addresses the configuration names for DNS, in their order: they go first once connected.
TEST(OpenVPNConfig, KeepsTheConfigurationsDnsServersInOrder) {
    const auto checked = checkOpenVPNConfig(
        "client\n<ca>\n-----BEGIN CERTIFICATE-----\nAA==\n-----END CERTIFICATE-----\n</ca>\n"
        "dhcp-option DNS 10.0.0.2\ndhcp-option DOMAIN example.com\n dhcp-option DNS6 fd00::1\n"
        " dhcp-option DNS 10.0.0.1");
    ASSERT_TRUE(checked.has_value()) << checked.error();
    std::vector<std::string> servers;
    for (const auto& server : checked->dnsServers) servers.push_back(server.text);
    EXPECT_EQ(servers, (std::vector<std::string>{"10.0.0.2", "fd00::1", "10.0.0.1"}));
}

}  // namespace
