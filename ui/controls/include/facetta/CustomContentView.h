#pragma once

#include <QWidget>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace facetta {

// A view whose content comes from the content registered under its class's bare name
// (`T::kTypeName`), filling it exactly. Made only through `create<T>(...)`, which constructs the
// view and then calls the virtual `customInit()`, so a subclass's override runs at construction
// (a constructor cannot reach it). Overrides call the base's `customInit()` first.
class CustomContentView : public QWidget {
public:
    // Only `create` makes one; subclasses take it first in their constructors and pass it on.
    class Construction {
        Construction() = default;
        friend class CustomContentView;
    };

    template <std::derived_from<CustomContentView> T, class... Arguments>
    static T* create(Arguments&&... arguments) {
        auto* view = new T(Construction{}, std::forward<Arguments>(arguments)...);
        CustomContentView* base = view;  // the override may be protected in T
        base->nibName_ = T::kTypeName;
        base->customInit();
        return view;
    }

    // The outlet the content sets: its top-level view, a child of this view from `customInit()` on.
    QWidget* contentView = nullptr;

protected:
    explicit CustomContentView(Construction, QWidget* parent = nullptr);

    // Builds the content from the registered builder, with this view as owner, and pins it to the
    // four edges. No builder, or one that makes no view, stops the program naming the class.
    virtual void customInit();

    // The bundle whose contents this view reads: the interface library's own.
    virtual std::optional<std::string> bundleIdentifier() const;

    const std::string& nibName() const { return nibName_; }

private:
    std::string nibName_;
};

}  // namespace facetta
