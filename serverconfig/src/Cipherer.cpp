/*
 * Turns JSON bytes into Base64 text enciphered under a passphrase, and back. Both directions
 * derive the same key and IV from the passphrase alone, so nothing has to be stored beside the
 * text to read it again. Every failure gives an empty optional; JSON and AES errors are also
 * logged, while an empty passphrase or text that is not Base64 is not.
 */
#include "gorvath/Cipherer.h"

#include "bedrune/Digests.h"
#include "gorvath/AES.h"
#include "platform/base/Base64.h"

namespace gorvath {

namespace {

struct KeyMaterial {
    AES::Bytes key;
    AES::Bytes iv;
};

// Rebuilt for every call; nothing is kept.
std::optional<KeyMaterial> deriveKeyMaterial(std::string_view passphrase) {
    if (passphrase.empty()) return std::nullopt;
    // The first 16 characters of each digest's text are used as bytes: 16 is a key length that
    // selects AES-128, and the one IV length AES accepts. Changing either line makes texts stored
    // earlier unreadable.
    const std::string keyDigits = bedrune::sha1String(passphrase).substr(0, 16);
    const std::string ivDigits = bedrune::sha256String(passphrase).substr(0, 16);
    return KeyMaterial{AES::Bytes(keyDigits.begin(), keyDigits.end()), AES::Bytes(ivDigits.begin(), ivDigits.end())};
}

}  // namespace

std::optional<std::string> Cipherer::encryptJSON(
    const std::function<std::expected<Bytes, platform::Error>()>& json, std::string_view passphrase) const {
    auto material = deriveKeyMaterial(passphrase);
    if (!material) return std::nullopt;
    // Called only once the passphrase has proved usable, so an empty one costs no encoding.
    auto plain = json();
    if (!plain) {
        log(plain.error());
        return std::nullopt;
    }
    auto aes = AES::create(std::move(material->key), std::move(material->iv));
    if (!aes) {
        log(platform::Error::from(aes.error()));
        return std::nullopt;
    }
    auto sealed = aes->encrypt(*plain);
    if (!sealed) {
        log(platform::Error::from(sealed.error()));
        return std::nullopt;
    }
    return platform::base64Encode(*sealed);
}

std::optional<Cipherer::Bytes> Cipherer::decryptJSON(std::string_view text, std::string_view passphrase) const {
    auto sealed = platform::base64Decode(text);
    if (!sealed) return std::nullopt;
    auto material = deriveKeyMaterial(passphrase);
    if (!material) return std::nullopt;
    auto aes = AES::create(std::move(material->key), std::move(material->iv));
    if (!aes) {
        log(platform::Error::from(aes.error()));
        return std::nullopt;
    }
    auto plain = aes->decrypt(*sealed);
    if (!plain) {
        log(platform::Error::from(plain.error()));
        return std::nullopt;
    }
    return std::move(*plain);
}

}  // namespace gorvath
