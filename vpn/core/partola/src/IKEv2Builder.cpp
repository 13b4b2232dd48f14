/*
 * Turns a VPN configuration into the protocol object a system VPN manager takes. The configuration
 * is a variant, and visiting it picks the overload for the case it holds, so a new case without a
 * matching overload does not compile. Two cases fill a fresh protocol, and the third hands through
 * the object it already carries.
 */
#include "partola/IKEv2Builder.h"

#include <variant>

#include "tessary/AddressResolver.h"

namespace partola {

namespace {

// Builds each case of the configuration.
struct IKEv2ProtocolMaker {
    std::shared_ptr<platform::IKEv2Protocol> operator()(const VPNConfiguration::ManualPasswordIKEv2& manual) const {
        auto protocol = platform::IKEv2Protocol::create();
        protocol->remoteIdentifier = manual.address;
        // A name the resolver cannot turn into an address is used as given; remoteIdentifier above
        // keeps the unresolved text in either case.
        protocol->serverAddress = tessary::AddressResolver::resolve(manual.address).value_or(manual.address);
        protocol->useExtendedAuthentication = true;
        protocol->localIdentifier = manual.username;
        return protocol;
    }

    std::shared_ptr<platform::IKEv2Protocol> operator()(
        const VPNConfiguration::PasswordReferenceIKEv2& byReference) const {
        auto protocol = platform::IKEv2Protocol::create();
        protocol->username = byReference.username;
        // Not resolved: the address is handed on as it is.
        protocol->serverAddress = byReference.address;
        protocol->passwordReference = byReference.reference;
        protocol->authenticationMethod = 1;
        protocol->localIdentifier = byReference.username;
        protocol->remoteIdentifier = byReference.address;
        protocol->useExtendedAuthentication = true;
        return protocol;
    }

    // The configuration's own object is returned, not a copy, so later changes to it show through
    // both pointers.
    std::shared_ptr<platform::IKEv2Protocol> operator()(const VPNConfiguration::Custom& custom) const {
        // A custom case without an object still yields a protocol, a fresh one.
        return custom.configuration ? custom.configuration : platform::IKEv2Protocol::create();
    }
};

}  // namespace

std::shared_ptr<platform::IKEv2Protocol> buildIKEv2Protocol(const VPNConfiguration& configuration) {
    return std::visit(IKEv2ProtocolMaker{}, configuration.value);
}

}  // namespace partola
