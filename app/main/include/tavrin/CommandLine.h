#pragma once

#include <optional>
#include <ostream>

namespace tavrin {

// "--help" (or "-h") and "--version" are answered on `out` before anything else of the program
// starts: no crash handler, no display, no bus. Gives the exit status when one was asked, none
// when the program is to start.
std::optional<int> answerCommandLine(int argc, char** argv, std::ostream& out);

}  // namespace tavrin
