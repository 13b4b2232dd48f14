/*
 * Checks the text form of wireguard-go's control protocol in both directions: a configuration
 * becomes an exact set request, and get answers, whole or broken, become an error number and a
 * handshake time. It works on strings alone, so no socket or running program is needed.
 */
#include <gtest/gtest.h>

#include <string>

#include "helpertool/tunnels/UapiCodec.h"

namespace {

using namespace helpertool::tunnels;

// The result is dereferenced unchecked, so this is only for literals that decode to a full key.
pelorin::BaseKey keyOf(const char* base64) { return *pelorin::BaseKey::fromBase64(base64); }

// The request for a sample configuration, byte for byte: keys in hex, the helper's own mark
// (whatever the configuration asked), peers and allowed IPs replaced, a blank line to end.
TEST(UapiCodec, SetRequestForASampleConfiguration) {
    // The listen port, 51821, differs from the mark, 51820, so swapped values would show. The
    // preshared key is all zeros but for its last byte, which makes the hex line end in 01.
    const UapiConfiguration configuration{
        .privateKey = pelorin::PrivateKey(keyOf("yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs=")),
        .listenPort = 51821,
        .peers = {UapiPeer{.publicKey = keyOf("xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg="),
                           .presharedKey = keyOf("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAE="),
                           .endpoint = "[fd00::2]:51820",
                           .persistentKeepAlive = 25,
                           .allowedIPs = {*helpertool::parseCIDR("0.0.0.0/0"), *helpertool::parseCIDR("::/0")}}}};
    // The order of lines matters as much as their content: settings of the whole device come
    // first, because every line after a public_key belongs to that peer until the next public_key.
    EXPECT_EQ(uapiSetRequest(configuration),
              "set=1\n"
              "private_key=c800d278b41952f33aadeef502d66a84597f67d4eb09902aaf9132a44ab1b667\n"
              "fwmark=51820\n"
              "listen_port=51821\n"
              "replace_peers=true\n"
              "public_key=c53201039adba14be71f886da1d8dbe9eebded08cb111b75340078999aa9f038\n"
              "preshared_key=0000000000000000000000000000000000000000000000000000000000000001\n"
              "endpoint=[fd00::2]:51820\n"
              "persistent_keepalive_interval=25\n"
              "replace_allowed_ips=true\n"
              "allowed_ip=0.0.0.0/0\n"
              "allowed_ip=::/0\n"
              "\n");
}

// An empty error means the answer had no errno line, which is different from errno=0. The time is
// the largest among the peers: the first row has one peer at 0 and one at 1765740000, and expects
// 1765740000. A malformed number such as "12x" leaves the time at 0 and is not cut down to 12.
TEST(UapiCodec, GetAnswerGivesErrnoAndTheNewestHandshakeOnly) {
    struct Row {
        const char* answer;
        std::optional<int> error;
        std::int64_t handshake;
    };
    for (const auto& row : {
             Row{.answer = "private_key=c800d278b41952f33aadeef502d66a84597f67d4eb09902aaf9132a44ab1b667\n"
                           "listen_port=51820\nfwmark=51820\n"
                           "public_key=c53201039adba14be71f886da1d8dbe9ebded08cb111b75340078999aa9f038\n"
                           "last_handshake_time_sec=0\nlast_handshake_time_nsec=0\n"
                           "public_key=0000000000000000000000000000000000000000000000000000000000000002\n"
                           "last_handshake_time_sec=1765740000\nrx_bytes=92\nerrno=0\n\n",
                 .error = 0,
                 .handshake = 1765740000},
             Row{.answer = "errno=0\n\n", .error = 0, .handshake = 0},
             Row{.answer = "errno=2\n\n", .error = 2, .handshake = 0},
             Row{.answer = "last_handshake_time_sec=12x\n", .error = std::nullopt, .handshake = 0},
             Row{.answer = "", .error = std::nullopt, .handshake = 0},
         }) {
        // Each failure prints the answer it parsed, since the rows carry no names.
        const auto state = parseUapiGetAnswer(row.answer);
        EXPECT_EQ(state.error, row.error) << row.answer;
        EXPECT_EQ(state.lastHandshakeSeconds, row.handshake) << row.answer;
    }
}

}  // namespace
