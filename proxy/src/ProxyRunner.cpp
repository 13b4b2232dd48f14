/*
 * Locates the bundled proxy core, checks a configuration document and runs the core on it as a
 * child process. A document goes through the model's quick check first, and only if that does not
 * accept it through a test run of the core itself. The core's output goes to the log except for
 * lines that would record a user's connections. One command is held at a time, under the mutex,
 * and a new run ends the one before.
 */
#include "sorvex/ProxyRunner.h"

#include <condition_variable>
#include <ranges>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/bundle/Bundle.h"
#include "platform/files/ReadFile.h"
#include "sorvex/CoreVouching.h"
#include "tessary/Command.h"

namespace sorvex {
namespace {

// Runs of spaces yield empty pieces, which are dropped: "a  b" gives two words. The views point
// into the line, so it must outlive them.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> result;
    for (const auto word : line | std::views::split(' ')) {
        if (!word.empty()) result.emplace_back(word.begin(), word.end());
    }
    return result;
}

// "[123]" is a tag; "[]" is too short and "[Info]" has letters.
bool isSessionTag(std::string_view word) {
    if (word.size() < 3 || word.front() != '[' || word.back() != ']') return false;
    const auto digits = word.substr(1, word.size() - 2);
    return std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; });
}

// Larger than any document the configurator writes; a larger file is not one the model vouches for.
constexpr std::size_t kLargestDocument = 1 << 20;

// False for a file that cannot be read as well as for one the model does not know. It is no
// refusal: run then lets the core itself judge the document.
bool modelVouchesFor(const std::string& configurationPath) {
    const auto bytes = platform::readFile(configurationPath, kLargestDocument);
    if (!bytes) return false;
    return V2RaySettings::vouchesFor(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

bool isLevelTag(std::string_view word) {
    return word == "[Debug]" || word == "[Info]" || word == "[Warning]" || word == "[Error]";
}

// What the core's test run left: its lines and its status, once it ended.
struct SelfTest {
    // Guards the lines and the status, which the command's handlers write while passesSelfTest
    // waits.
    std::mutex mutex;
    std::condition_variable ended;
    std::vector<std::string> lines;
    std::optional<std::int32_t> status;

    void add(const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    }
};

}  // namespace

// Without a resource folder the runner is still made, but corePath finds nothing and each run
// returns false.
std::shared_ptr<ProxyRunner> ProxyRunner::create() {
    std::optional<std::filesystem::path> folder;
    if (const auto resources = platform::Bundle::main()->resourcePath()) folder = *resources / kBundleIdentifier;
    return std::make_shared<ProxyRunner>(Private{}, std::move(folder));
}

std::shared_ptr<ProxyRunner> ProxyRunner::create(std::filesystem::path bundleFolder) {
    return std::make_shared<ProxyRunner>(Private{}, std::move(bundleFolder));
}

ProxyRunner::ProxyRunner(Private, std::optional<std::filesystem::path> bundleFolder)
    : bundleFolder_(std::move(bundleFolder)) {}

// Gives the core's path only if the folder is a bundle with the expected identifier and the
// resource is a regular file. The path is resolved to its canonical form, which also fails for a
// missing file.
std::optional<std::filesystem::path> ProxyRunner::corePath() const {
    if (!bundleFolder_) return std::nullopt;
    const auto bundle = platform::Bundle::at(*bundleFolder_);
    if (!bundle || (*bundle)->bundleIdentifier() != kBundleIdentifier) return std::nullopt;
    const auto resource = (*bundle)->path(kCoreResourceName, "");
    if (!resource) return std::nullopt;
    std::error_code error;
    auto canonical = std::filesystem::canonical(*resource, error);
    if (error || !std::filesystem::is_regular_file(canonical, error)) return std::nullopt;
    return canonical;
}

// Tells whether a line would reveal where a user connects, so that logLine can leave it out. An
// empty line has no words and is not held back.
bool ProxyRunner::recordsConnection(std::string_view line) {
    const auto parts = words(line);
    // "<date> <time> <from> accepted|rejected <to> …"
    if (parts.size() >= 4 && (parts[3] == "accepted" || parts[3] == "rejected")) return true;
    // "<date> <time> [Info] [<session>] <component>: …" names one connection's destination.
    for (std::size_t index = 0; index + 1 < parts.size(); ++index) {
        // The first level tag decides. "[Info] [123] x" is held back, while "[Warning] x" is
        // logged, even if a session tag came later in the line.
        if (isLevelTag(parts[index])) return isSessionTag(parts[index + 1]);
    }
    return false;
}

void ProxyRunner::logLine(const std::string& line) const {
    if (!recordsConnection(line)) log(line);
}

bool ProxyRunner::passesSelfTest(const std::filesystem::path& core, const std::string& configurationPath) const {
    // Shared with the handlers, because after a timeout they may still be called when this method
    // has returned.
    auto outcome = std::make_shared<SelfTest>();
    auto test = tessary::Command::create(core.string());
    test->setArguments({"-test", "-config", configurationPath});
    test->setupOutputHandler([outcome](const std::string& line) { outcome->add(line); });
    test->setupErrorHandler([outcome](const std::string& line) { outcome->add(line); });
    test->setTerminationHandler([outcome](std::int32_t status) {
        {
            std::lock_guard lock(outcome->mutex);
            outcome->status = status;
        }
        outcome->ended.notify_all();
    });
    test->run(false);

    std::unique_lock lock(outcome->mutex);
    // The wait lets go of the lock, so the handlers can write. The condition also covers a test
    // that ended before the wait began.
    const bool ended = outcome->ended.wait_for(lock, kSelfTestBound, [&] { return outcome->status.has_value(); });
    if (!ended) {
        // The termination handler takes the same mutex, so it must be free while the test is being
        // ended.
        lock.unlock();
        test->terminate();
        log("Configuration test ran past " + std::to_string(kSelfTestBound.count()) + " s");
        lock.lock();
    }
    // A test that overran the bound is refused even if a status of 0 arrives while it is being
    // ended.
    if (ended && *outcome->status == 0) return true;
    for (const auto& line : outcome->lines) logLine(line);
    log("Configuration refused by the core" +
        (outcome->status ? ", status " + std::to_string(*outcome->status) : std::string()));
    return false;
}

// Returns true once the core has been launched, which does not show that it stays up; the caller
// asks isCoreRunning or waits for the termination handler.
bool ProxyRunner::run(const std::string& configurationPath, TerminationHandler terminationHandler) {
    const auto core = corePath();
    if (!core) return false;
    // The core's test run costs as much as a start. A document the model vouches for goes straight
    // to the real start, which reports anything else wrong by its lines and its early end; only
    // one it does not goes through the test run, whose lines word the refusal for the log.
    if (!modelVouchesFor(configurationPath) && !passesSelfTest(*core, configurationPath)) return false;

    // Reached only after the checks, so a missing core or a refused document leaves an earlier
    // core running.
    terminateCore();
    auto command = tessary::Command::create(core->string());
    command->setArguments({"-config", configurationPath});
    // The runner holds the command and the command holds these handlers, so a strong pointer here
    // would close a circle.
    const std::weak_ptr<const ProxyRunner> weakSelf = weak_from_this();
    const auto forward = [weakSelf](const std::string& line) {
        if (const auto self = weakSelf.lock()) self->logLine(line);
    };
    command->setupOutputHandler(forward);
    command->setupErrorHandler(forward);
    if (terminationHandler) command->setTerminationHandler(std::move(terminationHandler));
    {
        std::lock_guard lock(mutex_);
        // Stored before the launch, so terminateCore can reach this core from the moment it
        // starts.
        command_ = command;
    }
    command->run(false);
    return true;
}

std::shared_ptr<tessary::Command> ProxyRunner::command() const {
    std::lock_guard lock(mutex_);
    return command_;
}

bool ProxyRunner::isCoreRunning() const {
    const auto held = command();
    return held && held->isRunning();
}

// Stays true after the core has ended by itself, because only terminateCore clears the command;
// isCoreRunning tells whether the process lives.
bool ProxyRunner::holdsCore() const { return command() != nullptr; }

void ProxyRunner::terminateCore() {
    std::shared_ptr<tessary::Command> held;
    {
        std::lock_guard lock(mutex_);
        // Taken out under the lock and ended outside it, so a second caller finds nothing to end
        // and the lock is not held during the ending.
        held = std::exchange(command_, nullptr);
    }
    if (held) held->terminate();
}

}  // namespace sorvex
