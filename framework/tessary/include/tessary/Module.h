#pragma once

#include <concepts>
#include <utility>

#include "bedrune/Loggable.h"
#include "tessary/Contextable.h"

namespace tessary {

// A feature module made from a context that its creator fills:
//
//     class ProxyModule : public tessary::Module<ProxyModule, ProxyModule::Context> { ... };
//     auto module = ProxyModule::configured([&](ProxyModule::Context& context) { ... });
//
// `configured` default-constructs the context, hands it to `fill` and returns
// `Self::create(std::move(context))`. The context type must be complete where `Module` is
// named, so a context nested in the module is declared before the module (and aliased inside).
template <class Self, Contextable Context>
class Module : public bedrune::Loggable<Self> {
public:
    using ContextType = Context;

    virtual ~Module() = default;

    template <std::invocable<Context&> Fill>
    static auto configured(Fill&& fill) {
        Context context;
        std::forward<Fill>(fill)(context);
        return Self::create(std::move(context));
    }

    virtual void invalidate() = 0;
    virtual void load() {}

protected:
    Module() = default;
};

}  // namespace tessary
