/*
 * Starts the real helper program with a configuration text, sends it calls by selector and JSON
 * argument text, and judges it by the kind and text of each answer and by what is left under its
 * root. The first tests are about who may call: root, the allowed uid, and optionally just one
 * program of that uid. The later ones cover broken frames, the version and the authorization
 * token, and end with the token installing a newer copy. A token has to be fetched from the
 * running helper before it can be used, and the copy's path must already be in the configuration
 * at the start.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "HelperInstance.h"
#include "helper/protocol/HelperInfoMarker.h"
#include "platform/base/Base64.h"
#include "testbed/Files.h"

namespace {

using helpertool::testing::HelperInstance;
using helpertool::testing::readText;
using helpertool::testing::startHelper;



// Handed to the helper at its start and compared again after the refused calls, so the text only
// has to differ from what a DNS injection would write.
constexpr const char* kResolverText = "# the namespace's own\nnameserver 192.0.2.53\n";

// Every command that changes the machine, with arguments that would change it.
const std::vector<std::pair<std::string, std::string>>& mutatingCalls() {
    // The second text is a JSON array with one element per argument, and a completion label gets
    // none: the kill switch selector has four labels but three elements. The list is static, so
    // the returned reference stays valid while a test loops over it.
    static const std::vector<std::pair<std::string, std::string>> calls{
        {"enableKillSwitchWith:isIKEv2:shouldPassLAN:completion:", R"([["203.0.113.7"],false,true])"},
        {"disableKillSwitch:", "[]"},
        {"injectDNSForServer:dnsAddresses:withCompletion:", R"(["203.0.113.7",["198.51.100.53"]])"},
        {"enableSystemProxyOnPort:", "[1080]"},
        {"disableSystemProxy", "[]"},
        {"startOpenVPNTunnelWith:password:config:", R"(["user","password","client"])"},
        {"stopOpenVPNTunnel", "[]"},
        {"startWireguardTunnelWith:toolPath:",
         R"([{"$class":"MLWireguardConfiguration","privateKey":"a","address":"10.0.0.2/32"},"/usr/bin/wireguard-go"])"},
        {"stopWireguardTunnel", "[]"},
        {"suicide:", "[]"},
        {"getAuthorizationRight:", "[]"},
        {"installFromBundleWithToken:completion:", R"(["AAAA"])"},
    };
    return calls;
}

TEST(PeerCheck, AnotherUserIsClosedWithoutAFrameAndChangesNothing) {
    // Only uid 4242 is allowed here, while the calls below come from 65534, which is neither that
    // user nor root.
    const auto helper = startHelper(HelperInstance::options("allowed_uid=4242\nnft=/usr/sbin/nft\nip=/usr/sbin/ip\n", kResolverText));
    ASSERT_TRUE(helper);
    // The socket can be reached by anyone: the refusal is the helper's, not the file system's.
    struct stat status {};
    // The mask below drops the file type bits, so a socket with read and write for everybody
    // compares as 0666.
    ASSERT_EQ(::stat(helper->socket().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0666u);
    for (const auto& [selector, arguments] : mutatingCalls()) {
        SCOPED_TRACE(selector);
        EXPECT_EQ(helper->call(selector, arguments, 65534).kind, "closed");
    }
    // An empty listing means that no call got as far as loading a firewall table into the helper's
    // namespace.
    EXPECT_EQ(helper->nft({"list", "tables"}), "");
    EXPECT_EQ(readText(helper->resolverFile()), kResolverText);
    EXPECT_FALSE(std::filesystem::exists(helper->root() / "run/tavrin-helper/private/proxy.json"));
    EXPECT_TRUE(std::filesystem::exists(helper->root() / "etc/tavrin-helper/helper.conf"));
    // The same probe as root is answered.
    EXPECT_EQ(helper->call("isKillSwitchEnabled:", "[]").kind, "reply");
}

TEST(PeerCheck, TheAllowedUserIsAnsweredAndAnotherProgramOfItIsNot) {
    {
        const auto helper = startHelper(HelperInstance::options(HelperInstance::defaultConfig()));
        ASSERT_TRUE(helper);
        // Depends on the default configuration allowing uid 65534. The answer's text is JSON, so a
        // boolean arrives as the bare word false.
        const auto answer = helper->call("isKillSwitchEnabled:", "[]", 65534);
        EXPECT_EQ(answer.kind, "reply");
        EXPECT_EQ(answer.text, "false");
    }
    {
        // The extra line narrows the allowed uid to one program. The probe that sends the calls is
        // not /usr/bin/tavrin, so the same uid is now turned away, while root is still answered.
        const auto helper = startHelper(HelperInstance::options(HelperInstance::defaultConfig() + "client_exe=/usr/bin/tavrin\n"));
        ASSERT_TRUE(helper);
        EXPECT_EQ(helper->call("isKillSwitchEnabled:", "[]", 65534).kind, "closed");
        EXPECT_EQ(helper->call("isKillSwitchEnabled:", "[]").kind, "reply");  // root
    }
    {
        // Same uid and same probe as before, but now the configuration names the probe's own
        // program, which shows that the path made the difference.
        const auto helper = startHelper(HelperInstance::options(HelperInstance::defaultConfig() + "client_exe=" +
                                                   helpertool::testing::stagedProbe().program.string() + "\n"));
        ASSERT_TRUE(helper);
        EXPECT_EQ(helper->call("isKillSwitchEnabled:", "[]", 65534).kind, "reply");
    }
}

TEST(PeerCheck, ServeRefusesAGroupWritableRunFolder) {
    // Calls start() directly because the test needs the error text of a start that fails. The last
    // argument asks for the group-writable folder, and no resolver text is given.
    const auto helper = HelperInstance::start(HelperInstance::options(HelperInstance::defaultConfig(), std::nullopt, true));
    ASSERT_FALSE(helper.has_value());
    EXPECT_EQ(helper.error(), "the helper ended before opening its socket");
}

TEST(PeerCheck, FramesThatBreakTheProtocolGetAnErrorOrClose) {
    const auto helper = startHelper(HelperInstance::options(HelperInstance::defaultConfig()));
    ASSERT_TRUE(helper);
    // Three ways to be wrong: a selector that does not exist, one argument too many, and a string
    // where a number belongs. The good call at the end shows that none of them stopped the helper.
    EXPECT_EQ(helper->call("rm -rf /", "[]").kind, "error");
    EXPECT_EQ(helper->call("isKillSwitchEnabled:", "[1]").kind, "error");
    EXPECT_EQ(helper->call("enableSystemProxyOnPort:", R"(["1080"])").kind, "error");
    EXPECT_EQ(helper->call("isKillSwitchEnabled:", "[]").kind, "reply");
}

TEST(PeerCheck, VersionIsTheMarkerAndTheTokenHas32Bytes) {
    const auto helper = startHelper(HelperInstance::options(HelperInstance::defaultConfig()));
    ASSERT_TRUE(helper);
    const auto version = helper->call("getVersion:", "[]");
    ASSERT_EQ(version.kind, "reply");
    // The answer is a JSON string, so the quotes are added to the version read from the program
    // file before comparing.
    EXPECT_EQ(version.text, "\"" + *helper::protocol::readHelperVersion(TAVRIN_HELPER_PROGRAM) + "\"");
    const auto token = helper->call("getAuthorizationRight:", "[]");
    ASSERT_EQ(token.kind, "reply");
    // Cuts the JSON quotes off both ends. For 32 bytes the Base64 text has 44 characters and the
    // answer 46, so substr(1, 44) is taken. The check for a reply has to come first, since an
    // empty text has no position 1.
    const auto bytes = platform::base64Decode(token.text.substr(1, token.text.size() - 2));
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), 32u);
}

TEST(PeerCheck, TokenInstallationTakesOnlyACopyNobodyElseCanWrite) {
    const helpertool::testing::TrustedFolder bundle;
    const auto copy = bundle.path() / "tavrin-helper";
    std::filesystem::copy_file(TAVRIN_HELPER_PROGRAM, copy);
    ::chmod(copy.c_str(), 0775);  // group-writable: refused
    const auto helper = startHelper(HelperInstance::options(HelperInstance::defaultConfig() + "bundle_copy=" + copy.string() + "\n"));
    ASSERT_TRUE(helper);
    const auto token = helper->call("getAuthorizationRight:", "[]");
    ASSERT_EQ(token.kind, "reply");
    // The token goes back as it was received, quotes included, which makes the argument a valid
    // JSON array. It is the right token, so the refusal comes from the copy's mode. A refusal is
    // an ordinary answer of false, not an error frame.
    EXPECT_EQ(helper->call("installFromBundleWithToken:completion:", "[" + token.text + "]").text, "false");
    EXPECT_FALSE(std::filesystem::exists(helper->root() / "usr/local/libexec/tavrin-helper/tavrin-helper"));
    // A wrong token is refused too, whatever the copy.
    ::chmod(copy.c_str(), 0755);
    // The copy now has the mode that the replacement test below installs from, which leaves the
    // token as the reason for the refusal.
    EXPECT_EQ(helper->call("installFromBundleWithToken:completion:",
                           R"(["AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="])")
                  .text,
              "false");
    EXPECT_FALSE(std::filesystem::exists(helper->root() / "usr/local/libexec/tavrin-helper/tavrin-helper"));
}

}  // namespace

namespace {

// A copy the helper can trust (root's, in root's folders, writable by nobody else), one version
// newer in its marker: the token installs it and the helper restarts as it.
TEST(PeerCheck, TokenInstallationReplacesTheHelperFromATrustedCopy) {
    const helpertool::testing::TrustedFolder bundle;
    const auto builtVersion = *helper::protocol::readHelperVersion(TAVRIN_HELPER_PROGRAM);
    // As many nines as the built version has characters: 105 becomes 999. The equal length keeps
    // the rest of the program at its place in the file.
    const std::string newer(builtVersion.size(), '9');
    std::string bytes = *testbed::readFile(TAVRIN_HELPER_PROGRAM);
    const std::string marker = "TAVRIN_HELPER_INFO{\"CFBundleVersion\":\"" + builtVersion + "\"}";
    // Steps back from the marker's end over the closing quote and brace, then over the version, to
    // reach its first character. With version 12 the marker is 42 characters long, and 42 - 2 - 2
    // gives offset 38, where the 1 stands. The marker must be in the file exactly as built above.
    bytes.replace(bytes.find(marker) + marker.size() - 2 - builtVersion.size(), builtVersion.size(), newer);
    const auto copy = bundle.path() / "tavrin-helper";
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before its mode is set and the helper reads it.
    std::ofstream(copy, std::ios::binary) << bytes;
    ::chmod(copy.c_str(), 0755);

    // The running helper is the installed program, as it is after an installation.
    const auto helper = startHelper(HelperInstance::options(HelperInstance::defaultConfig() + "bundle_copy=" +
                                                            copy.string() + "\n"));
    ASSERT_TRUE(helper);
    const auto token = helper->call("getAuthorizationRight:", "[]");
    ASSERT_EQ(token.kind, "reply");
    EXPECT_EQ(helper->call("installFromBundleWithToken:completion:", "[" + token.text + "]").text, "true");
    const auto installed = helper->root() / "usr/local/libexec/tavrin-helper/tavrin-helper";
    EXPECT_EQ(helper::protocol::readHelperVersion(installed), newer);
    struct stat status {};
    ASSERT_EQ(::stat(installed.c_str(), &status), 0);
    // The mask includes the set-id and sticky bits, so the installed program must have none of
    // them.
    EXPECT_EQ(status.st_mode & 07777, 0755u);
    // Restarted as the new program: it answers with the new version once it listens again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string version;
    // Calls made while the helper is between its old and new process do not give the new version
    // and are simply repeated. The deadline ends the loop if the new program never answers, and
    // the check after it then fails with the last text received.
    while (version != "\"" + newer + "\"" && std::chrono::steady_clock::now() < deadline) {
        version = helper->call("getVersion:", "[]").text;
    }
    EXPECT_EQ(version, "\"" + newer + "\"");
}

}  // namespace
