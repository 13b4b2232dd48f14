#pragma once

// The bench's own mount and network namespaces, in which the build's backend host names lead to a
// fake backend on loopback, as they lead to the real one for the program: the names resolve to
// 127.0.0.1, port 443 is redirected to the backend's port, the system's trust is the throw-away
// authority and the shipped certificates are its intermediate. Nothing of it is seen outside the
// bench and its children. Root only.
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testbed/TempDir.h"

namespace testbed {
class TestCertificateAuthority;
}

namespace tavrin_bench {

// Call first in main, before any thread exists: threads made earlier would stay outside.
std::expected<void, std::string> enterPrivateNamespaces();

// The hosts of the build's authorization and API domains.
std::vector<std::string> backendHostNames();

// Leads those hosts to the backend listening on 127.0.0.1:`port` while it lives; `resources` is the
// program's resource folder, which it shows with the authority's intermediate added. Its files
// are in a folder of its own, which goes only after its mounts: removing a folder through a
// mount would remove what the mount shows.
class BackendHostsView {
public:
    static std::expected<std::unique_ptr<BackendHostsView>, std::string> lead(
        int port, const testbed::TestCertificateAuthority& authority, const std::filesystem::path& resources);
    ~BackendHostsView();
    BackendHostsView(const BackendHostsView&) = delete;
    BackendHostsView& operator=(const BackendHostsView&) = delete;

private:
    BackendHostsView() = default;
    std::expected<void, std::string> showOver(const std::filesystem::path& file,
                                              const std::filesystem::path& target);

    testbed::TempDir folder_;
    // Last made first.
    std::vector<std::filesystem::path> mounts_;
};

}  // namespace tavrin_bench
