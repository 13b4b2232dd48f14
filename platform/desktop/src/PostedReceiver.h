#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>

namespace platform::detail {

// The receiving end QtDBus needs for one observation: it passes on the posts that match.
class PostedReceiver : public QObject {
    Q_OBJECT

public:
    PostedReceiver(std::string name, std::string object, std::function<void()> handler)
        : name_(std::move(name)), object_(std::move(object)), handler_(std::move(handler)) {}

    // Hears nothing more, at once: posts already queued for it are dropped.
    void stop() { handler_ = nullptr; }

public Q_SLOTS:
    void posted(const QString& name, const QString& object);

private:
    const std::string name_;
    const std::string object_;
    std::function<void()> handler_;
};

}  // namespace platform::detail
