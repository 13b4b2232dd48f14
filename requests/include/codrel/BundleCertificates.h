#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/bundle/Bundle.h"

namespace codrel {

// One certificate in its DER encoding.
using CertificateData = std::vector<std::uint8_t>;

// The resource types of shipped certificates, in the order they are looked up.
inline constexpr std::array<std::string_view, 6> kCertificateResourceTypes = {"cer", "CER", "crt",
                                                                              "CRT", "der", "DER"};

// The certificates a bundle ships: its top-level resources of the six types, each path once,
// each file that parses as one DER certificate. Unreadable files, PEM and anything else are
// skipped. Read anew on every call.
std::vector<CertificateData> certificates(const platform::Bundle& bundle);

// The same over any lookup of resource paths by type.
std::vector<CertificateData> certificates(
    const std::function<std::vector<std::filesystem::path>(std::string_view type)>& pathsOfType);

}  // namespace codrel
