/*
 * Builds a new session provider for the requested kind. The default and ephemeral kinds each get a
 * delegate of their own without pinning, while the shared kind takes none.
 */
#include "codrel/SessionFactory.h"

#include "DefaultSessionProvider.h"
#include "EphemeralSessionProvider.h"
#include "SharedSessionProvider.h"

namespace codrel {

std::shared_ptr<SessionProvider> make(SessionFactory kind) {
    switch (kind) {
        case SessionFactory::shared:
            return std::make_shared<detail::SharedSessionProvider>();
        case SessionFactory::default_:
            return std::make_shared<detail::DefaultSessionProvider>(
                SessionDelegateWrapper::create(PinningMode::none()));
        case SessionFactory::ephemeral:
            return std::make_shared<detail::EphemeralSessionProvider>(
                SessionDelegateWrapper::create(PinningMode::none()));
    }
    // Reached only by a value that matches no case above.
    return nullptr;
}

}  // namespace codrel
