#pragma once

#include <memory>
#include <optional>
#include <string>

#include "bedrune/Accessibility.h"
#include "bedrune/KeychainManager.h"

namespace tessary {

// The application's keychain store of one service, over the Secret Service of the session.
std::shared_ptr<bedrune::KeychainManager> standardKeychainManager(bool synchronizable,
                                                                  bedrune::Accessibility accessibility,
                                                                  std::optional<std::string> accessGroup,
                                                                  std::string serviceIdentifier);

}  // namespace tessary
