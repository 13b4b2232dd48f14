/*
 * Runs a real helper process in a network namespace over a temporary root and lets tests call it,
 * stop it, crash it and read its nft state. start() writes the configuration and resolver file
 * before launching, and launch() succeeds only once the socket accepts connections, so a test can
 * call at once. Calls go through a separate probe program, which lets them come from another uid.
 * The root folder stays for the life of the instance, so a restarted helper finds what the earlier
 * one left there.
 */
#include "HelperInstance.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

#include "testbed/Files.h"
#include "testbed/RunProgram.h"

namespace helpertool::testing {

namespace {


// The mode is set explicitly afterwards because the one a new file gets depends on the umask.
void writeFile(const std::filesystem::path& file, const std::string& text, mode_t mode) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
    ::chmod(file.c_str(), mode);
}

}  // namespace

const testbed::StagedProgram& stagedProbe() {
    // Built on the first call and kept until the program ends. The folder is declared ahead of the
    // probe staged in it, so it is destroyed after it.
    static const TrustedFolder folder;
    static const auto probe = folder.stageProgram(TAVRIN_HELPERTOOL_PROBE);
    return probe;
}

std::string HelperInstance::defaultConfig() {
    return "allowed_uid=65534\nnft=/usr/sbin/nft\nip=/usr/sbin/ip\nproxy_backend=record\n";
}

std::expected<std::unique_ptr<HelperInstance>, std::string> HelperInstance::start(Options options) {
    // The constructor is private, which rules out std::make_unique.
    std::unique_ptr<HelperInstance> instance(new HelperInstance());
    if (options.space != nullptr) {
        // A borrowed namespace is only pointed at; namespace_ stays empty, so the instance does
        // not destroy it.
        instance->space_ = options.space;
    } else {
        auto space = testbed::NetworkNamespace::create("e10h");
        // Returning here runs the destructor with space_ still null. It uses space_ only when
        // ownsResolverFolder_ is set, which happens further down.
        if (!space) return std::unexpected(space.error());
        instance->namespace_ = std::move(*space);
        instance->space_ = instance->namespace_.get();
    }
    const auto& root = instance->root();
    std::filesystem::create_directories(root / "etc/tavrin-helper");
    ::chmod((root / "etc").c_str(), 0755);
    ::chmod((root / "etc/tavrin-helper").c_str(), 0755);
    writeFile(root / "etc/tavrin-helper/helper.conf", options.config, 0644);
    // Made before the launch, so that the helper meets a run folder its group can already write.
    if (options.groupWritableRunFolder) {
        std::filesystem::create_directories(root / "run/tavrin-helper");
        ::chmod((root / "run/tavrin-helper").c_str(), 0775);
    }
    // `ip netns exec` mounts files from /etc/netns/<name> over those in /etc, so the file has to
    // exist before the helper is launched.
    if (options.resolverFile) {
        // Set ahead of the write, so the destructor clears the folder even when a later step
        // fails.
        instance->ownsResolverFolder_ = true;
        writeFile(instance->resolverFile(), *options.resolverFile, 0644);
    }
    if (auto launched = instance->launch(); !launched) return std::unexpected(launched.error());
    return instance;
}

HelperInstance::~HelperInstance() {
    // The helper is stopped before its resolver file and root folder are taken away.
    if (child_) child_->stop(std::chrono::seconds(5));
    if (ownsResolverFolder_) {
        std::error_code ignored;
        // The error_code form does not throw on a file system error, which matters inside a
        // destructor.
        std::filesystem::remove_all(resolverFile().parent_path(), ignored);
    }
}

std::filesystem::path HelperInstance::socket() const { return root() / "run/tavrin-helper/helper.sock"; }

std::filesystem::path HelperInstance::resolverFile() const {
    return std::filesystem::path("/etc/netns") / space_->name() / "resolv.conf";
}

std::expected<void, std::string> HelperInstance::launch() {
    // Without --daemon the helper stays in the foreground, and `ip netns exec` replaces itself
    // with the program, so the child's pid is the helper's own and signals reach it directly.
    auto child = testbed::ChildProcess::spawn(
        {.arguments = {"ip", "netns", "exec", space_->name(), TAVRIN_HELPER_PROGRAM, "serve", "--root", root().string()},
         .environment = testbed::environmentWith({})});
    if (!child) return std::unexpected(child.error());
    child_.emplace(std::move(*child));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!testbed::acceptsConnections(socket())) {
        // Checked on every round, so a helper that fails at its start is reported at once and not
        // after the 20 seconds.
        if (child_->hasExited()) return std::unexpected("the helper ended before opening its socket");
        if (std::chrono::steady_clock::now() > deadline) return std::unexpected("the helper did not open its socket");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

std::expected<void, std::string> HelperInstance::restart() {
    child_.reset();
    return launch();
}

bool HelperInstance::stop() {
    // False also when there was no helper to stop.
    const bool ended = child_ && child_->stop(std::chrono::seconds(10));
    child_.reset();
    return ended;
}

void HelperInstance::kill() {
    if (child_) {
        ::kill(child_->pid(), SIGKILL);
        child_->stop(std::chrono::seconds(5));
    }
    child_.reset();
}

bool HelperInstance::waitForExit() {
    // With no child there is nothing to wait for, so this counts as ended.
    if (!child_) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!child_->hasExited()) {
        // child_ is kept on a timeout, so stop(), kill() or the destructor can still end the
        // helper.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    child_.reset();
    return true;
}

ProbeAnswer HelperInstance::call(const std::string& selector, const std::string& arguments,
                                 std::optional<uid_t> asUid) const {
    std::vector<std::string> command;
    if (asUid) {
        // The group gets the same number as the uid, and --clear-groups drops the supplementary
        // groups of the test's own user. The "--" ends setpriv's options, so the probe's arguments
        // are not read as such.
        command = {"setpriv", "--reuid", std::to_string(*asUid), "--regid", std::to_string(*asUid), "--clear-groups",
                   "--"};
    }
    command.insert(command.end(), stagedProbe().command.begin(), stagedProbe().command.end());
    command.insert(command.end(), {socket().string(), selector, arguments});
    const auto result = testbed::runProgram(command);
    if (!result) return {.kind = "unrunnable", .text = result.error()};
    const std::string& output = result->output;
    const auto space = output.find(' ');
    const auto end = output.find('\n');
    // Only the first line counts. `reply "17"` splits at its first space into reply and "17" with
    // its quotes, while a bare word such as closed has no space and becomes the kind with an empty
    // text.
    if (space == std::string::npos || space > end) return {.kind = output.substr(0, end), .text = ""};
    return {.kind = output.substr(0, space), .text = output.substr(space + 1, end - space - 1)};
}

std::string HelperInstance::nft(const std::vector<std::string>& arguments) const {
    std::vector<std::string> command{"ip", "netns", "exec", space_->name(), "nft"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const auto result = testbed::runProgram(command);
    // A command that could not be run gives the same empty text as one that printed nothing.
    return result ? result->output : std::string();
}

std::unique_ptr<HelperInstance> startHelper(HelperInstance::Options options) {
    auto helper = HelperInstance::start(std::move(options));
    // Records the failure without ending the test, so the caller has to check for null before
    // using the result.
    if (!helper) ADD_FAILURE() << helper.error();
    return helper ? std::move(*helper) : nullptr;
}

// A file that is missing or cannot be opened reads as an empty string.
std::string readText(const std::filesystem::path& file) {
    std::ifstream stream(file);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

}  // namespace helpertool::testing
