/*
 * Makes a network engine that talks to the fake backend and signs it in before handing it over.
 * The caller gets an engine whose login has succeeded, or a text naming the step that failed. The
 * login reports through a callback, which a Recorder turns into a wait.
 */
#include "testbed/SignedInEngine.h"

#include <vector>

#include "bedrune_testing/InMemorySensitiveStringStorage.h"
#include "parlon/NetworkEngine.h"
#include "platform/power/PowerEventSource.h"
#include "testbed/FakeBackend.h"
#include "testbed/Recorder.h"

namespace testbed {

std::expected<std::shared_ptr<parlon::NetworkEngine>, std::string> signedInEngine(FakeBackend& backend,
                                                                                  bool fetchesEvents) {
    auto made = parlon::NetworkEngine::create([&](parlon::NetworkEngineInput& context) {
        context.setDomainConfiguration(parlon::DomainConfiguration(backend.domain(), {backend.domain()}, backend.domain()));
        // Kept in memory, so the session leaves nothing behind on the machine.
        context.setStorage(bedrune::InMemorySensitiveStringStorage::create());
        context.setUdid("udid-1");
        context.setMetadata(
            parlon::DeviceMetadata("1.0", "linux", "12", "UTC", "desk", "device-1", "Debian", "12", "Acme", "Box"));
        context.setShouldFetchEvents(fetchesEvents);
        context.setTimeSources(std::vector<std::string>{});
        context.setPowerEvents(platform::PowerEventSource::create());
    });
    if (!made) return std::unexpected("the backend client could not be made");
    Recorder<bool> signedIn;
    (*made)->login("user@example.com", "user-password", [&signedIn](parlon::NetworkEngineTypes::Result<parlon::User> user) {
        signedIn.record(user.has_value());
    });
    if (!signedIn.waitForCount(1)) return std::unexpected("no answer to the sign-in");
    // The wait above ensures that the first value exists; false means that the login ended with an
    // error, not that no answer came.
    if (!signedIn.values()[0]) return std::unexpected("the sign-in failed");
    return *made;
}

}  // namespace testbed
