/*
 * Turns image names into decoded pictures from the framework bundle. Both forms of Images::named()
 * go through load(), which keeps one result per file path for the life of the process. They differ
 * on failure: an ImageName without a usable picture is fatal, while a free-form name gives an
 * empty optional.
 */
#include "facetta/Images.h"

#include <map>
#include <mutex>
#include <string>

#include "facetta/FrameworkBundle.h"
#include "platform/error/Fatal.h"

namespace facetta {
namespace {

// Two image pixels make one logical unit, so a file 36 pixels wide is drawn 18 wide.
constexpr qreal kImagePixelRatio = 2;

std::optional<QImage> decode(const std::string& file) {
    QImage image(QString::fromStdString(file));
    if (image.isNull()) return std::nullopt;
    image.setDevicePixelRatio(kImagePixelRatio);
    return image;
}

// Each file is decoded once a process: rows and cells ask for the same few pictures every time
// they are made (a search makes the list's rows anew). Callers share the decoded buffer until one
// changes its copy. Decoded outside the lock; when two threads decode one file, the first stored
// wins.
std::optional<QImage> load(std::string_view name) {
    const auto file = frameworkBundle()->path(name, "png", "images");
    // An absent file is not remembered, so the next call looks for it again. A file that exists
    // but cannot be decoded is stored as an empty optional and not read again.
    if (!file) return std::nullopt;
    static std::mutex mutex;
    static std::map<std::string, std::optional<QImage>, std::less<>> decoded;
    {
        std::lock_guard lock(mutex);
        if (const auto found = decoded.find(file->string()); found != decoded.end()) return found->second;
    }
    auto image = decode(file->string());
    std::lock_guard lock(mutex);
    // The result is copied out while the lock is still held.
    return decoded.try_emplace(file->string(), std::move(image)).first->second;
}

}  // namespace

// These are file names without the extension, so their case must match on a case-sensitive file
// system; regularCheckbox and checkboxArrow begin in lower case, unlike the others.
std::string_view rawValue(ImageName name) {
    switch (name) {
        case ImageName::locationArrow: return "LocationArrow";
        case ImageName::optimalLocation: return "OptimalLocation";
        case ImageName::allLocations: return "AllLocations";
        case ImageName::favoriteLocations: return "FavoriteLocations";
        case ImageName::search: return "Search";
        case ImageName::star: return "Star";
        case ImageName::activeStar: return "ActiveStar";
        case ImageName::selectedStar: return "SelectedStar";
        case ImageName::pin: return "Pin";
        case ImageName::wlanPopUpUp: return "WLANPopUpUp";
        case ImageName::wlanPopUpDown: return "WLANPopUpDown";
        case ImageName::regularPopUpUp: return "RegularPopUpUp";
        case ImageName::regularPopUpDown: return "RegularPopUpDown";
        case ImageName::regularCheckbox: return "regularCheckbox";
        case ImageName::emptyCheckbox: return "EmptyCheckbox";
        case ImageName::checkboxArrow: return "checkboxArrow";
        case ImageName::generalSettings: return "GeneralSettingsButton";
        case ImageName::privacySettings: return "PrivacySettingsButton";
        case ImageName::securitySettings: return "SecuritySettingsButton";
        case ImageName::statusItemEnabled: return "StatusItemEnabled";
        case ImageName::statusItemDisconnected: return "StatusItemDisconnected";
        case ImageName::statusItemConnecting: return "StatusItemConnecting";
        case ImageName::eye: return "Eye";
        case ImageName::openEye: return "OpenEye";
        case ImageName::locationDisclosure: return "LocationDisclosure";
    }
    // Reached only by a value that no case names. Leaving out a default label lets the compiler
    // warn about an enumerator without a name here.
    return {};
}

QImage Images::named(ImageName name) {
    auto image = load(rawValue(name));
    if (!image) platform::fatal("Image " + std::string(rawValue(name)) + " is absent");
    return *image;
}

std::optional<QImage> Images::named(std::string_view name) { return load(name); }

}  // namespace facetta
