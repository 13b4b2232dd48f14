#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Takes out of a text what could name the user, their machine or their network before the text
// leaves the machine or lands in a file that crash reports carry: e-mail addresses, IP and MAC
// addresses (also IPv4-mapped IPv6 ones), the user part, query and fragment of URLs, bearer and
// JWT-shaped tokens, UUIDs, long hexadecimal runs, Base64 runs (every padded one, such as a
// WireGuard key), and the home folder's path (shown as "~"). Each finding becomes a marker that
// names its kind ("<email>", "<ip>", ...), so a report still reads. Its time is linear in the
// text's length, and it needs no more stack for a long text than for a short one.
class Redactor {
public:
    // Redacts the home folder of the current environment.
    Redactor();
    explicit Redactor(std::filesystem::path home);

    std::string redact(std::string_view text) const;

private:
    std::string home_;
};

}  // namespace platform
