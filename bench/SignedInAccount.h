#pragma once

// The program's user signed in beforehand, as one who signed in at an earlier run: the fake
// backend behind the build's host names (PrivateBackendView.h) serving a catalogue of a given
// number of locations, a keyring on a private session bus, and the sign-in made through the
// program's own engine in this process, whose stores the program then reads. Needs the private
// namespaces entered, the private home set and the program's main bundle.
#include <expected>
#include <memory>
#include <string>

namespace tavrin_bench {

class SignedInAccount {
public:
    static std::expected<std::unique_ptr<SignedInAccount>, std::string> start(int locations);
    // Ends the keyring and its bus, then the hosts' view.
    ~SignedInAccount();

    // Whether a client asked the backend for its location catalogue, waiting for it a while.
    bool waitForCatalogueRequest() const;
    // The private session bus with the keyring.
    const std::string& busAddress() const;

private:
    struct Parts;
    explicit SignedInAccount(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

}  // namespace tavrin_bench
