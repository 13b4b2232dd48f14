#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bedrune/Loggable.h"
#include "facetta/CustomScheme.h"

namespace facetta {

// URLs of our scheme handed to the program (its command line, or a second start forwarding
// them), and the scheme's handler application as the desktop's MIME-application lists name it. An
// application is named by its desktop-file id without ".desktop". Main thread only.
class CustomURLSchemeHandler : public bedrune::Loggable<CustomURLSchemeHandler> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "CustomURLSchemeHandler";

    static std::shared_ptr<CustomURLSchemeHandler> shared();
    // A handler of its own, for tests.
    static std::shared_ptr<CustomURLSchemeHandler> create();
    explicit CustomURLSchemeHandler(Private) {}

    // Whether received URLs reach `handleURL`. (`register` is a keyword.)
    void register_();
    void unregister();

    // A received URL of our scheme: logged, in the form `platform::loggableText` gives, while
    // registered; nothing else follows from it.
    void handleURL(std::string_view text);

    std::vector<std::string> applications(CustomScheme scheme) const;
    std::optional<std::string> defaultApplication(CustomScheme scheme) const;
    bool setDefaultApplicationForURLScheme(std::string_view bundleIdentifier, CustomScheme scheme) const;

    // Makes `ownIdentifier` the scheme's default only when no list names an installed
    // application as its default: a handler the user chose is never replaced. True when written.
    bool claimDefaultIfUnclaimed(std::string_view ownIdentifier,
                                 CustomScheme scheme = CustomScheme::tavrin) const;

private:
    std::atomic<bool> registered_{false};
};

}  // namespace facetta
