/*
 * Writes the authority's intermediate certificate into a temporary folder and makes a bundle with
 * that folder as its resources.
 */
#include "testbed/PinnedBackendBundle.h"

#include <fstream>
#include <stdexcept>

namespace testbed {

namespace {

std::shared_ptr<const platform::Bundle> shipping(const TempDir& folder, const TestCertificate& certificate) {
    const auto path = folder.path() / "backend.cer";
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(certificate.der.data()),
               static_cast<std::streamsize>(certificate.der.size()));
    // Flushed before the check, since a buffered write can fail as late as this.
    if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
    // The test's own information stays; only the resources change.
    return platform::Bundle::create(platform::Bundle::main()->infoDictionary(), folder.path());
}

}  // namespace

// Members are initialised in declaration order, so resources_ must be declared before scope_.
PinnedBackendBundle::PinnedBackendBundle(const TestCertificateAuthority& authority)
    : scope_(shipping(resources_, authority.intermediate())) {}

}  // namespace testbed
