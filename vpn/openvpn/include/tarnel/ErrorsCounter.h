#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tarnel {

// Counts consecutive texts that report the address error; at `limit` in a row it hands back its
// action, once: further matching texts run the count past the limit, and any other text brings
// it back to 0. Not guarded: its owner serialises the texts.
struct ErrorsCounter {
    // The C library's own text of EADDRNOTAVAIL on Linux, beside `errorString`, the text of the
    // other platforms: a helper on Linux only ever reports this one.
    static constexpr std::string_view kLinuxErrorString = "Cannot assign requested address";

    int limit = 0;
    std::string errorString;
    std::function<void()> action;
    int counter = 0;

    // The action, when this text reached the limit, for the caller to run once it released the
    // lock it counts under; empty otherwise.
    std::function<void()> count(std::string_view text);
};

}  // namespace tarnel
