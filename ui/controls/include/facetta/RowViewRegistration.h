#pragma once

#include <QAbstractItemView>
#include <QObject>
#include <string_view>

namespace facetta {

// Row and cell views of an item view made by class name, the way a table registers the nibs of
// its rows: the identifier is the bare class name and the content is the interface library's.

// Registers the content of that name under the identifier; with no such content, the identifier
// has nothing registered afterwards (an earlier registration is removed).
void registerRowView(QAbstractItemView& view, std::string_view className);

// A new object from the content registered under the identifier, with the item view as owner and
// parent; null when nothing is registered.
QObject* makeRowView(QAbstractItemView& view, std::string_view identifier);

template <class... T>
void registerRowViews(QAbstractItemView& view) {
    (registerRowView(view, T::kTypeName), ...);
}

// A new T, or null when nothing is registered under T's name or what is made is of another class.
template <class T>
T* makeRowView(QAbstractItemView& view) {
    QObject* made = makeRowView(view, T::kTypeName);
    auto* typed = dynamic_cast<T*>(made);
    if (typed == nullptr) delete made;
    return typed;
}

}  // namespace facetta
