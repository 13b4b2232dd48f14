#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Takes out of a text what could name the user, their machine or their network before the text
// leaves the machine or lands in a file that crash reports carry: e-mail addresses, IP and MAC
// addresses, the query and fragment of URLs, bearer and JWT-shaped tokens, UUIDs and long
// hexadecimal or Base64 runs, and the home folder's path (shown as "~"). Each finding becomes a
// marker that names its kind ("<email>", "<ip>", ...), so a report still reads.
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
