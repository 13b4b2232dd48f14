/*
 * Builds the text of a support or bug-report mail and turns it into a mailto address. The device
 * facts are read apart from the text, so supportMail works from its arguments alone, and
 * mailtoAddress then packs the finished mail into a URL query.
 */
#include "facetta/SupportMail.h"

#include "platform/bundle/Bundle.h"
#include "platform/urlsession/PercentEncoding.h"
#include "tessary/DeviceInfo.h"

namespace facetta {

DeviceFacts DeviceFacts::current() {
    return {tessary::DeviceInfo::marketingVersion(), tessary::DeviceInfo::appVersion(),
            tessary::DeviceInfo::deviceModelName(), tessary::DeviceInfo::operationSystem(),
            tessary::DeviceInfo::operatingSystemVersion()};
}

SupportMail supportMail(SupportMailKind kind, const DeviceFacts& facts) {
    const bool support = kind == SupportMailKind::support;
    // A missing version becomes empty text, so with both absent the first line ends in empty
    // brackets.
    std::string body = "Application version: " + facts.marketingVersion.value_or("") + " (" +
                       facts.buildVersion.value_or("") + ")\nDevice Model: " + facts.deviceModel +
                       "\nSystem Version: " + facts.systemName + " " + facts.systemVersion;
    body += support ? "\n\nDescribe your problem:\n\n" : "\n\nDescribe bug:\n\nSteps to reproduce:\n";
    return {support ? "[Support] Linux version" : "[Bug Report] Linux version", std::move(body)};
}

std::string mailtoAddress(const std::string& recipient, const SupportMail& mail) {
    // Subject and body are encoded each on their own, while the separators stay literal so that a
    // mail program can split the query.
    return "mailto:" + recipient +
           "?subject=" + platform::percentEncoded(mail.subject, platform::kQueryValueAllowed) +
           "&body=" + platform::percentEncoded(mail.body, platform::kQueryValueAllowed);
}

std::optional<std::string> supportEmailAddress() {
    auto address = platform::Bundle::main()->objectForInfoDictionaryKey("SupportEmail");
    // An empty entry counts as no address, which leaves callers one absent case to test.
    if (address && address->empty()) return std::nullopt;
    return address;
}

}  // namespace facetta
