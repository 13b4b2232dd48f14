#pragma once

#include <optional>
#include <string>

#include "gorvath/Cipherer.h"
#include "gorvath/DataProvider.h"
#include "gorvath/Passphrases.h"

namespace gorvath {

// Keeps a backend answer as its data file: enciphered under the key passphrase and stored whole.
// True when the file was written. A value that does not encipher (the cipher logs why) or a
// failed write prints one line naming the file and leaves the old file as it was.
template <class T>
bool storeFetched(const DataProvider& provider, const T& answer) {
    return storeFetchedText(provider, Cipherer().encrypt(answer, kKeyPassphrase));
}

bool storeFetchedText(const DataProvider& provider, const std::optional<std::string>& text);

}  // namespace gorvath
