#pragma once

#include <mutex>

#include "bedrune/SecretStore.h"

namespace bedrune::detail {

// Writes of one keychain item in this process take turns. A write finds the item and then sets
// or makes it; two at once would each find nothing and make an item, and the Secret Service
// keeps both. Held across the store calls of one write and nothing else.
// Writers in other processes are not held back: what they duplicate, the next write repairs.
std::unique_lock<std::mutex> lockForWriting(const SecretStore::Attributes& identity);

}  // namespace bedrune::detail
