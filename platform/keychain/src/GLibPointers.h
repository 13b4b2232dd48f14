#pragma once

#include <glib-object.h>

#include <memory>

namespace platform::glib {

// Owners of GLib references, released when they go out of scope.
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct Free {
    void operator()(gpointer memory) const { g_free(memory); }
};
using CharsPtr = std::unique_ptr<gchar, Free>;

// A list of object references (as libsecret returns them).
struct ObjectListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ObjectListPtr = std::unique_ptr<GList, ObjectListFree>;

}  // namespace platform::glib
