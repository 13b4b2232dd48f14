/*
 * Two values are equal exactly when their storage_ members compare equal.
 */
#include "platform/defaults/DefaultsValue.h"

namespace platform {

bool DefaultsValue::operator==(const DefaultsValue& other) const { return storage_ == other.storage_; }

}  // namespace platform
