#pragma once

#include <filesystem>

namespace helpertool {

// Where the installed helper keeps its files. Every path moves under `root` (the --root option),
// so that tests run whole installations in a temporary folder; the resolver file does not: tests
// give the helper a namespace of its own, where /etc/resolv.conf is that namespace's file.
struct Paths {
    std::filesystem::path root = "/";

    std::filesystem::path under(const std::filesystem::path& absolute) const { return root / absolute.relative_path(); }

    std::filesystem::path programFolder() const { return under("/usr/local/libexec/tavrin-helper"); }
    std::filesystem::path program() const { return programFolder() / "tavrin-helper"; }
    std::filesystem::path configurationFolder() const { return under("/etc/tavrin-helper"); }
    std::filesystem::path configuration() const { return configurationFolder() / "helper.conf"; }
    // The folders the installation had to make around its own (such as /usr/local/libexec), one a
    // line, so that removal takes away what it made and nothing that was there before.
    std::filesystem::path madeFoldersRecord() const { return configurationFolder() / "made-folders"; }
    std::filesystem::path unitFolder() const { return under("/etc/systemd/system"); }
    std::filesystem::path socketUnit() const { return unitFolder() / "tavrin-helper.socket"; }
    std::filesystem::path serviceUnit() const { return unitFolder() / "tavrin-helper.service"; }
    std::filesystem::path runFolder() const { return under("/run/tavrin-helper"); }
    std::filesystem::path helperSocket() const { return runFolder() / "helper.sock"; }
    std::filesystem::path systemVPNSocket() const { return runFolder() / "systemvpn.sock"; }
    std::filesystem::path privateFolder() const { return runFolder() / "private"; }
    std::filesystem::path pidFile() const { return runFolder() / "tavrin-helper.pid"; }
    std::filesystem::path stateFolder() const { return under("/var/lib/tavrin-helper"); }
    std::filesystem::path systemdRunFolder() const { return under("/run/systemd/system"); }

    // Not under the root: see above.
    std::filesystem::path resolverFile = "/etc/resolv.conf";
};

}  // namespace helpertool
