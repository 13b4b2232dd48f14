/*
 * Renders a flag set as fixed-width text for reading by people, with a dash for each bit that is
 * not set.
 */
#include "bedrune/ReachabilityFlags.h"

#include <utility>

namespace bedrune {

std::string reachabilityFlagsText(ReachabilityFlags flags) {
    namespace bits = reachability_flags;
    auto mark = [flags](ReachabilityFlags bit, char letter) { return (flags & bit) != 0 ? letter : '-'; };
    std::string text;
    text += '-';  // this platform reports no cellular bit
    text += mark(bits::reachable, 'R');
    text += ' ';
    // The order here fixes the column of each letter. For example, reachable with isDirect gives
    // "-R ------d".
    for (auto [bit, letter] :
         {std::pair{bits::connectionRequired, 'c'}, std::pair{bits::transientConnection, 't'},
          std::pair{bits::interventionRequired, 'i'}, std::pair{bits::connectionOnTraffic, 'C'},
          std::pair{bits::connectionOnDemand, 'D'}, std::pair{bits::isLocalAddress, 'l'},
          std::pair{bits::isDirect, 'd'}}) {
        text += mark(bit, letter);
    }
    return text;
}

}  // namespace bedrune
