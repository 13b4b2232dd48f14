#pragma once

#include <optional>
#include <string>

namespace facetta {

enum class SupportMailKind { support, bugReport };

// What the mail tells about this build and this machine.
struct DeviceFacts {
    std::optional<std::string> marketingVersion;
    std::optional<std::string> buildVersion;
    std::string deviceModel;
    std::string systemName;
    std::string systemVersion;

    // Read from the running build and machine.
    static DeviceFacts current();
};

struct SupportMail {
    std::string subject;
    std::string body;  // plain text
    bool operator==(const SupportMail&) const = default;
};

SupportMail supportMail(SupportMailKind kind, const DeviceFacts& facts);

// "mailto:" the recipient, with the subject and body as percent-encoded query values.
std::string mailtoAddress(const std::string& recipient, const SupportMail& mail);

// The main bundle's "SupportEmail", when the build has one.
std::optional<std::string> supportEmailAddress();

}  // namespace facetta
