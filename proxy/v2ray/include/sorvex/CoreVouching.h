#pragma once

#include <string_view>

namespace sorvex::V2RaySettings {

// Whether the model vouches for the document: it reads as a configuration, and every Shadowsocks
// outbound in it names only ciphers the core of this platform knows. The core may still refuse a
// document vouched for (it alone knows its every rule), but not for a reason the model can see.
bool vouchesFor(std::string_view document);

}  // namespace sorvex::V2RaySettings
