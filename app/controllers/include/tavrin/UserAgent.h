#pragma once

#include <string>
#include <string_view>

namespace tavrin {

// The backend client's User-Agent: "Tavrin/<version> (<build>; Linux <system>; Qt <Qt version>)".
// The system is os-release's PRETTY_NAME as Qt reads it.
std::string userAgentText(std::string_view version, std::string_view build);

// The same from given parts. The system's name is the machine's text: only printable ASCII is kept
// and parentheses become brackets, so that it can neither break the header nor close its comment.
std::string userAgentText(std::string_view version, std::string_view build, std::string_view systemName,
                          std::string_view qtVersion);

}  // namespace tavrin
