#include "PrivateBackendView.h"

#include <curl/curl.h>
#include <sched.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "tavrin/CertificateNames.h"
#include "testbed/RunProgram.h"
#include "testbed/TestCertificateAuthority.h"

namespace tavrin_bench {
namespace {

std::string failure(const std::string& what) { return what + ": " + std::strerror(errno); }

// Runs a program to its end; its output is the error when it fails.
std::expected<void, std::string> runToSuccess(const std::vector<std::string>& arguments) {
    const auto ran = testbed::runProgram(arguments);
    if (!ran) return std::unexpected(ran.error());
    if (ran->exitStatus != 0) return std::unexpected(arguments.front() + ": " + ran->output);
    return {};
}

// The CA bundle the program's libcurl was built to trust.
std::filesystem::path systemTrustFile() {
    std::filesystem::path path;
    if (CURL* probe = curl_easy_init()) {
        char* value = nullptr;
        if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &value) == CURLE_OK && value != nullptr) path = value;
        curl_easy_cleanup(probe);
    }
    return path;
}

}  // namespace

std::expected<void, std::string> enterPrivateNamespaces() {
    if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) {
        return std::unexpected(failure("cannot enter namespaces of our own (run as root)"));
    }
    // Our mounts stay ours, and the system's later ones do not reach us.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::unexpected(failure("cannot make the mounts private"));
    }
    return runToSuccess({"ip", "link", "set", "lo", "up"});
}

std::vector<std::string> backendHostNames() {
    auto names = tavrin::certificateNames();
    std::ranges::sort(names);
    const auto repeated = std::ranges::unique(names);
    names.erase(repeated.begin(), repeated.end());
    return names;
}

std::expected<std::unique_ptr<BackendHostsView>, std::string> BackendHostsView::lead(
    int port, const testbed::TestCertificateAuthority& authority, const std::filesystem::path& resources) {
    std::unique_ptr<BackendHostsView> view(new BackendHostsView());
    const auto& folder = view->folder_.path();
    const auto hosts = folder / "hosts";
    {
        std::ofstream file(hosts);
        file << "127.0.0.1 localhost\n";
        for (const auto& name : backendHostNames()) file << "127.0.0.1 " << name << "\n";
    }
    if (auto shown = view->showOver(hosts, "/etc/hosts"); !shown) return std::unexpected(shown.error());

    const auto trust = systemTrustFile();
    if (trust.empty()) return std::unexpected(std::string("libcurl names no CA bundle"));
    if (auto shown = view->showOver(authority.root().pemPath, trust); !shown)
        return std::unexpected(shown.error());

    // The program's resources as they are, with the authority's intermediate as its shipped
    // certificate. The links lead through a second view of the folder, which the last mount does
    // not cover.
    const auto original = folder / "original-resources";
    const auto shipped = folder / "resources";
    std::filesystem::create_directories(original);
    std::filesystem::create_directories(shipped);
    if (auto shown = view->showOver(resources, original); !shown) return std::unexpected(shown.error());
    for (const auto& entry : std::filesystem::directory_iterator(original)) {
        std::filesystem::create_symlink(entry.path(), shipped / entry.path().filename());
    }
    std::filesystem::copy_file(authority.intermediate().derPath, shipped / "backend.cer");
    if (auto shown = view->showOver(shipped, resources); !shown) return std::unexpected(shown.error());

    // Port 443 of the loopback leads to the backend. The table goes with the namespace.
    const auto rules = folder / "redirect.nft";
    std::ofstream(rules)
        << "table ip tavrin_bench {\n  chain output {\n    type nat hook output priority -100;\n"
        << "    ip daddr 127.0.0.1 tcp dport 443 redirect to :" << port << "\n  }\n}\n";
    if (auto loaded = runToSuccess({"nft", "-f", rules.string()}); !loaded)
        return std::unexpected(loaded.error());
    return view;
}

std::expected<void, std::string> BackendHostsView::showOver(const std::filesystem::path& file,
                                                            const std::filesystem::path& target) {
    if (::mount(file.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        return std::unexpected(failure("cannot show " + file.string() + " over " + target.string()));
    }
    mounts_.push_back(target);
    return {};
}

BackendHostsView::~BackendHostsView() {
    for (auto mount = mounts_.rbegin(); mount != mounts_.rend(); ++mount) {
        if (::umount2(mount->c_str(), MNT_DETACH) != 0) {
            // The folder must not go while a mount may still show something through it.
            std::perror(
                ("cannot unmount " + mount->string() + "; leaving " + folder_.path().string()).c_str());
            std::abort();
        }
    }
}

}  // namespace tavrin_bench
