#pragma once

#include <memory>

namespace tessary {

// Kept by the Wi-Fi records' storage for the encryption of its file; the storage's own format
// does the enciphering, so this offers no operation.
class Cipherer {
    struct Private {
        explicit Private() = default;
    };

public:
    static std::shared_ptr<Cipherer> create();

    explicit Cipherer(Private) {}
};

}  // namespace tessary
