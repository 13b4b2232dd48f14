/*
 * Sorts push payloads on the main thread: one whose action is refreshSubscription asks the
 * delegate for a refresh, and the rest are only logged. For those, shapeOf() describes the payload
 * by its key names and JSON types and leaves the values out.
 */
#include "facetta/PushNotificationsHandler.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/describe/LoggableText.h"
#include "platform/dispatch/MainLoop.h"

namespace facetta {
namespace {

constexpr std::size_t kMaxLoggedKeys = 20;
constexpr std::size_t kMaxLoggedKeyLength = 64;

std::string shapeOf(const nlohmann::json& userInfo) {
    // A payload that is a bare number gives "a number, not an object".
    if (!userInfo.is_object()) return std::string("a ") + userInfo.type_name() + ", not an object";
    std::string text = "keys [";
    std::size_t count = 0;
    for (const auto& [key, value] : userInfo.items()) {
        // Checked before adding, so exactly 20 keys are listed in full and a 21st becomes the
        // ellipsis.
        if (count == kMaxLoggedKeys) {
            text += ", …";
            break;
        }
        if (count++ > 0) text += ", ";
        text += platform::loggableText(key, kMaxLoggedKeyLength);
    }
    text += "]";
    if (const auto action = userInfo.find("action"); action != userInfo.end()) {
        text += std::string(", action of type ") + action->type_name();
    }
    return text;
}

}  // namespace

std::shared_ptr<PushNotificationsHandler> PushNotificationsHandler::create() {
    return std::make_shared<PushNotificationsHandler>();
}

void PushNotificationsHandler::handleNotification(const nlohmann::json& userInfo) {
    platform::requireMainThread("PushNotificationsHandler.handleNotification");
    if (userInfo.is_object()) {
        const auto action = userInfo.find("action");
        // The string check must come first, because get_ref throws when the value has another
        // type.
        if (action != userInfo.end() && action->is_string() &&
            action->get_ref<const std::string&>() == rawValue(Action::refreshSubscription)) {
            log("Handle Notification With Action");
            // With the delegate gone, the notification still counts as handled and nothing is
            // requested.
            if (const auto delegate = delegate_.lock())
                delegate->pushNotificationsHandlerDidRequestRefresh(*this);
            return;
        }
    }
    log("Unhandled notification: " + shapeOf(userInfo));
}

}  // namespace facetta
