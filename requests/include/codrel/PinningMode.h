#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace codrel {

// Which hosts must show a shipped certificate in their chain: the listed ones under
// `certificates`, none under `none` (every server trust is still checked against the trust
// anchors and the host name).
class PinningMode {
public:
    static PinningMode certificates(std::vector<std::string> hosts) { return PinningMode(std::move(hosts)); }
    static PinningMode none() { return PinningMode(); }

    bool isNone() const { return isNone_; }
    // The listed hosts; empty under `none`.
    const std::vector<std::string>& hosts() const { return hosts_; }

    // Whether the host is listed: letter case and one trailing dot do not count, as in DNS.
    bool lists(std::string_view host) const;

    // One text per distinct mode, equal exactly when the modes decide alike: "none", or
    // "certificates:" and the normalised hosts, sorted and without repeats.
    std::string key() const;

    friend bool operator==(const PinningMode&, const PinningMode&) = default;

private:
    PinningMode() = default;
    explicit PinningMode(std::vector<std::string> hosts) : isNone_(false), hosts_(std::move(hosts)) {}

    bool isNone_ = true;
    std::vector<std::string> hosts_;
};

// A host name as DNS compares it: ASCII lower case, without one trailing dot.
std::string normalizedHostName(std::string_view host);

}  // namespace codrel
