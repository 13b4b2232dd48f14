#include "platform/desktop/Appearance.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QPalette>
#include <string>

#include "AppearanceFollower.h"
#include "platform/dispatch/MainLoop.h"

namespace platform {
namespace {

constexpr auto kPortalService = "org.freedesktop.portal.Desktop";
constexpr auto kPortalPath = "/org/freedesktop/portal/desktop";
constexpr auto kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr auto kAppearanceNamespace = "org.freedesktop.appearance";
constexpr auto kColorSchemeKey = "color-scheme";
constexpr int kReadTimeoutMs = 1000;
constexpr int kDarkLightnessBelow = 128;

void reportLine(const std::string& text) {
    const std::string line = "Appearance: " + text + "\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

void checkGuiThread() { requireMainThread("Appearance"); }

// The portal wraps its value in one variant, older portals in two.
std::optional<unsigned> unwrapUnsigned(QVariant value) {
    while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = qvariant_cast<QDBusVariant>(value).variant();
    }
    if (value.metaType() != QMetaType::fromType<uint>()) return std::nullopt;
    return value.toUInt();
}

}  // namespace

Appearance& Appearance::shared() {
    static Appearance appearance;
    return appearance;
}

void Appearance::set(ColorScheme scheme) {
    checkGuiThread();
    if (scheme == scheme_) return;
    scheme_ = scheme;
    // A copy: an observer may add or drop observers while it runs.
    const auto observers = *observers_;
    for (const auto& [id, observer] : observers) observer(scheme);
}

ObserverToken Appearance::addObserver(std::function<void(ColorScheme)> observer) {
    checkGuiThread();
    const auto id = nextObserver_++;
    observers_->emplace_back(id, std::move(observer));
    return ObserverToken([weak = std::weak_ptr(observers_), id] {
        if (auto observers = weak.lock())
            std::erase_if(*observers, [&](const auto& each) { return each.first == id; });
    });
}

std::optional<ColorScheme> Appearance::fromPortalValue(unsigned value) {
    switch (value) {
        case 1:
            return ColorScheme::dark;
        case 2:
            return ColorScheme::light;
        default:
            return std::nullopt;
    }
}

ColorScheme Appearance::platformScheme() {
    const QColor window = QGuiApplication::palette().color(QPalette::Active, QPalette::Window);
    return window.lightness() < kDarkLightnessBelow ? ColorScheme::dark : ColorScheme::light;
}

void Appearance::follow(const QDBusConnection& bus, ColorScheme fallback) {
    checkGuiThread();
    delete follower_;
    follower_ = new Follower(bus, fallback, QCoreApplication::instance());
    follower_->start();
}

Appearance::Follower::Follower(QDBusConnection bus, ColorScheme fallback, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), fallback_(fallback) {}

void Appearance::Follower::start() {
    if (!bus_.isConnected()) {
        answered({}, QStringLiteral("no session bus"));
        return;
    }
    bus_.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(settingChanged(QDBusMessage)));
    auto message = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                  QStringLiteral("Read"));
    message << QString(kAppearanceNamespace) << QString(kColorSchemeKey);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, kReadTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isError()) {
            answered({}, reply.error().name() + QStringLiteral(": ") + reply.error().message());
        } else {
            answered(QVariant::fromValue(reply.value()), {});
        }
    });
}

void Appearance::Follower::answered(const QVariant& value, const QString& failure) {
    std::optional<ColorScheme> scheme;
    if (failure.isEmpty()) {
        if (auto number = unwrapUnsigned(value)) scheme = fromPortalValue(*number);
    }
    if (!scheme) {
        reportLine("the desktop portal gives no colour scheme (" +
                   (failure.isEmpty() ? std::string("no preference") : failure.toStdString()) +
                   "); using the " + (fallback_ == ColorScheme::dark ? "dark" : "light") + " one");
        scheme = fallback_;
    }
    Appearance::shared().set(*scheme);
}

void Appearance::Follower::settingChanged(const QDBusMessage& message) {
    const auto arguments = message.arguments();
    if (arguments.size() != 3 || arguments[0].toString() != QLatin1String(kAppearanceNamespace) ||
        arguments[1].toString() != QLatin1String(kColorSchemeKey)) {
        return;
    }
    const auto number = unwrapUnsigned(arguments[2]);
    // "No preference" after a change: the fallback again.
    const auto scheme = number ? fromPortalValue(*number) : std::nullopt;
    Appearance::shared().set(scheme.value_or(fallback_));
}

}  // namespace platform

// The meta-object code of the follower declared in the header above.
#include "moc_AppearanceFollower.cpp"
