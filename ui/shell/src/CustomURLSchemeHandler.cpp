/*
 * Answers which desktop applications handle a URL scheme, changes the default one, and logs
 * incoming URLs of the app's own scheme. Queries and changes go through MimeApps under the
 * scheme's MIME type. Callers deal in bundle identifiers while MimeApps deals in desktop file ids,
 * so the suffix is cut on the way out and added on the way in. The registered flag gates handleURL
 * alone.
 */
#include "facetta/CustomURLSchemeHandler.h"

#include "platform/describe/LoggableText.h"
#include "platform/xdg/MimeApps.h"

namespace facetta {
namespace {

constexpr std::string_view kDesktopFileSuffix = ".desktop";

std::string schemeMimeType(CustomScheme scheme) {
    return "x-scheme-handler/" + std::string(rawValue(scheme));
}

// An id such as "demo.desktop" becomes "demo"; one without the suffix comes back unchanged.
std::string bundleIdentifierOf(std::string desktopId) {
    if (desktopId.ends_with(kDesktopFileSuffix))
        desktopId.resize(desktopId.size() - kDesktopFileSuffix.size());
    return desktopId;
}

}  // namespace

std::shared_ptr<CustomURLSchemeHandler> CustomURLSchemeHandler::shared() {
    // A function-local static is built once, on first use, even when threads race; create()
    // instead gives a separate handler with its own flag.
    static const std::shared_ptr<CustomURLSchemeHandler> instance = create();
    return instance;
}

std::shared_ptr<CustomURLSchemeHandler> CustomURLSchemeHandler::create() {
    return std::make_shared<CustomURLSchemeHandler>(Private());
}

void CustomURLSchemeHandler::register_() { registered_ = true; }

void CustomURLSchemeHandler::unregister() { registered_ = false; }

void CustomURLSchemeHandler::handleURL(std::string_view text) {
    if (!registered_) return;
    // The text comes from whoever started us: only a cleaned form of our own scheme is logged.
    if (isCustomSchemeURL(text)) log("Received Apple Event URL: " + platform::loggableText(text));
}

std::vector<std::string> CustomURLSchemeHandler::applications(CustomScheme scheme) const {
    std::vector<std::string> identifiers;
    for (auto& id : platform::MimeApps().handlers(schemeMimeType(scheme)))
        identifiers.push_back(bundleIdentifierOf(std::move(id)));
    return identifiers;
}

std::optional<std::string> CustomURLSchemeHandler::defaultApplication(CustomScheme scheme) const {
    auto id = platform::MimeApps().defaultHandler(schemeMimeType(scheme));
    if (!id) return std::nullopt;
    return bundleIdentifierOf(std::move(*id));
}

// The suffix is added unconditionally, so the identifier must come without it: "demo.desktop"
// would be written as "demo.desktop.desktop".
bool CustomURLSchemeHandler::setDefaultApplicationForURLScheme(std::string_view bundleIdentifier,
                                                               CustomScheme scheme) const {
    return platform::MimeApps()
        .setDefault(schemeMimeType(scheme), std::string(bundleIdentifier) + std::string(kDesktopFileSuffix))
        .has_value();
}

bool CustomURLSchemeHandler::claimDefaultIfUnclaimed(std::string_view ownIdentifier,
                                                     CustomScheme scheme) const {
    const platform::MimeApps apps;
    const auto type = schemeMimeType(scheme);
    // Only an explicit choice blocks the claim. False therefore means either that a default was
    // already chosen or that writing the new one failed.
    if (apps.explicitDefault(type)) return false;
    return apps.setDefault(type, std::string(ownIdentifier) + std::string(kDesktopFileSuffix)).has_value();
}

}  // namespace facetta
