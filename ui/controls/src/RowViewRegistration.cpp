/*
 * Keeps a map from row class names to nibs for each item view and makes rows from it. The map sits
 * in a child object of the view and is found again by searching the children, so no global table
 * is needed. A name must be registered before makeRowView() can use it.
 */
#include "facetta/RowViewRegistration.h"

#include <QWidget>
#include <map>
#include <string>

#include "facetta/ContentRegistry.h"
#include "facetta/FrameworkBundle.h"

namespace facetta {
namespace {

// The registrations of one item view, kept as its child so that they end with it.
class RowViewRegistrations : public QObject {
public:
    explicit RowViewRegistrations(QObject* view) : QObject(view) {}

    std::map<std::string, Nib, std::less<>> byIdentifier;
};

RowViewRegistrations* registrationsOf(QAbstractItemView& view, bool create) {
    for (QObject* child : view.children()) {
        if (auto* found = dynamic_cast<RowViewRegistrations*>(child)) return found;
    }
    // A mere lookup passes false and so adds nothing to the view.
    return create ? new RowViewRegistrations(&view) : nullptr;
}

}  // namespace

void registerRowView(QAbstractItemView& view, std::string_view className) {
    auto* registrations = registrationsOf(view, true);
    auto nib = Nib::named(className, std::string(kFrameworkBundleIdentifier));
    // Registering a name again replaces its nib. If the nib cannot be found this time, the old one
    // is dropped too, so no outdated row is made.
    if (nib) {
        registrations->byIdentifier.insert_or_assign(std::string(className), std::move(*nib));
    } else if (auto found = registrations->byIdentifier.find(className); found != registrations->byIdentifier.end()) {
        registrations->byIdentifier.erase(found);
    }
}

QObject* makeRowView(QAbstractItemView& view, std::string_view identifier) {
    auto* registrations = registrationsOf(view, false);
    if (registrations == nullptr) return nullptr;
    auto found = registrations->byIdentifier.find(identifier);
    if (found == registrations->byIdentifier.end()) return nullptr;
    QObject* made = found->second.instantiate(&view).release();
    if (made == nullptr) return nullptr;
    // QObject::setParent is not virtual and must not be used on a widget, so widgets go through
    // QWidget's own version. Either way the view takes over the object released above.
    if (auto* widget = qobject_cast<QWidget*>(made)) {
        widget->setParent(&view);
    } else {
        made->setParent(&view);
    }
    return made;
}

}  // namespace facetta
