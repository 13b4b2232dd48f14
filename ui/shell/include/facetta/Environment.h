#pragma once

#include <string>

namespace facetta {

// The web-site and keychain settings the program hands over at start.
class Environment {
public:
    struct Values {
        std::string siteEndpoint;
        std::string onboardingLink;
        std::string serviceIdentifier;
        std::string groupBundleIdentifier;
        bool shouldUseSupportLinks = true;
        friend bool operator==(const Values&, const Values&) = default;
    };

    Environment() = delete;

    // Logs once when the endpoint forms no valid https address (the links are none then).
    static void configure(std::string siteEndpoint, std::string onboardingLink, std::string serviceIdentifier,
                          std::string groupBundleIdentifier, bool shouldUseSupportLinks);

    // Host name of the service's web site, without scheme; "" until configured.
    static std::string siteEndpoint();
    // Host name and path, without scheme, of the page opened after installation.
    static std::string onboardingLink();
    static std::string serviceIdentifier();
    static std::string groupBundleIdentifier();
    // True until configured.
    static bool shouldUseSupportLinks();

    static Values values();

private:
    friend class EnvironmentRestorer;
    static void replace(Values values);
};

}  // namespace facetta
