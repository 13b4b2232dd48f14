#include "tavrin/EngineContainer.h"

#include <utility>

#include "acctora/AccountAuthenticationService.h"
#include "acctora/DeviceInformationService.h"
#include "acctora/SessionService.h"
#include "acctora/UpdateInformationService.h"
#include "acctora/UserService.h"
#include "bedrune/Reachability.h"
#include "conduxa/Conduxa.h"
#include "echovan/IPResolver.h"
#include "facetta/SettoraAccessors.h"
#include "facetta/SettoraWLANPreferences.h"
#include "gorvath/RandomIndex.h"
#include "haltren/KillSwitchModule.h"
#include "helper/HelperCommunicator.h"
#include "parlon/ExceptionHandling.h"
#include "parlon/NetworkEngine.h"
#include "placora/FavoritesStorage.h"
#include "placora/GorvathLocationsProvider.h"
#include "placora/Placora.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/error/Fatal.h"
#include "settora/Settora.h"
#include "skyvet/WLANStorage.h"
#include "sorvex/ProxyModule.h"
#include "tavrin/AgreementService.h"
#include "tavrin/AvailabilityCommunicator.h"
#include "tavrin/CertificateNames.h"
#include "tavrin/ConnectionCommunicatior.h"
#include "tavrin/Constants.h"
#include "tavrin/DeviceManufacturer.h"
#include "tavrin/HostName.h"
#include "tavrin/ServerDefaults.h"
#include "tavrin/VPNManagerProvider.h"
#include "tavrin/VPNProtocolMapping.h"
#include "tavrin/WireguardKeyStorage.h"
#include "tessary/AnalyticsDataStorage.h"
#include "tessary/DeviceInfo.h"
#include "tessary/ErrorsTracking.h"
#include "tessary/EventsRecorder.h"
#include "tessary/ExceptionTrackingContainer.h"
#include "tessary/NetworkErrorHandler.h"
#include "tessary/StandardKeychainManager.h"

namespace tavrin {
namespace {

// The crash-report tracker as the backend client's exception handler.
class TrackerExceptionHandler : public parlon::ExceptionHandling {
public:
    explicit TrackerExceptionHandler(std::shared_ptr<tessary::ErrorsTracking> tracker)
        : tracker_(std::move(tracker)) {}

    void handle(const platform::Error& error, const UserInfo& userInfo) override {
        tessary::ErrorsTracking::Data data;
        for (const auto& [key, value] : userInfo)
            data[key] = value.is_string() ? value.get<std::string>() : value.dump();
        tracker_->handle(error, data);
    }
    void handle(const platform::Error& error) override { tracker_->handle(error); }

private:
    const std::shared_ptr<tessary::ErrorsTracking> tracker_;
};

// The build's domains wherever the surroundings name none.
void fillDeployment(EngineSurroundings& surroundings) {
    if (surroundings.apiDomain.empty()) surroundings.apiDomain = std::string(APIEnvironment::apiDomain);
    if (surroundings.authorizationDomains.empty()) {
        for (const auto domain : APIEnvironment::authorizationDomains) {
            surroundings.authorizationDomains.emplace_back(domain);
        }
    }
    if (!surroundings.keyStorage) surroundings.keyStorage = WireguardKeyStorage::shared();
    if (!surroundings.randomIndex) surroundings.randomIndex = gorvath::randomIndex;
}

// The captive-portal check host: the deployment's, else the API host.
std::string captivePortalHost(const std::string& apiDomain) {
    if (!APIEnvironment::captivePortalHost.empty()) return std::string(APIEnvironment::captivePortalHost);
    return hostName(apiDomain).value_or(std::string());
}

parlon::DeviceMetadata deviceMetadata() {
    return parlon::DeviceMetadata(
        tessary::DeviceInfo::appVersion().value_or(std::string()), tessary::DeviceInfo::operationSystem(),
        tessary::DeviceInfo::operatingSystemVersion(), tessary::DeviceInfo::timeZone(),
        tessary::DeviceInfo::deviceModelName(), tessary::AnalyticsDataStorage::shared().deviceIdentifier(),
        tessary::DeviceInfo::operationSystem(), tessary::DeviceInfo::operatingSystemVersion(),
        deviceManufacturer(), tessary::DeviceInfo::deviceModelName());
}

// The locations first, then the connection communicator with the modules under it.
void endUserModules(const std::shared_ptr<placora::Placora>& places,
                    const std::shared_ptr<ConnectionCommunicatior>& communicator) {
    if (places) places->invalidate();
    if (communicator) communicator->invalidate();
}

}  // namespace

std::expected<std::shared_ptr<EngineContainer>, platform::Error> EngineContainer::create(Context context) {
    return create(std::move(context), {});
}

std::expected<std::shared_ptr<EngineContainer>, platform::Error> EngineContainer::create(
    Context context, EngineSurroundings surroundings) {
    if (!context.exceptionTracker) platform::fatal("EngineContainer: the context has no exception tracker");
    auto container =
        std::make_shared<EngineContainer>(Private{}, std::move(context), std::move(surroundings));
    if (auto built = container->build(); !built) return std::unexpected(std::move(built.error()));
    return container;
}

EngineContainer::EngineContainer(Private, Context context, EngineSurroundings surroundings)
    : context_(std::move(context)), surroundings_(std::move(surroundings)) {
    fillDeployment(surroundings_);
}

std::expected<void, platform::Error> EngineContainer::build() {
    ipService_ = surroundings_.ipResolverEndpoint.empty()
                     ? std::make_shared<echovan::IPResolver>()
                     : std::make_shared<echovan::IPResolver>(surroundings_.ipResolverEndpoint);
    networkErrorHandler_ = tessary::NetworkErrorHandler::create();
    eventsRecorder_ = tessary::EventsRecorder::shared();
    availabilityCommunicator_ = AvailabilityCommunicator::create();
    helperCommunicator_ = helper::HelperCommunicator::create(std::string(Constants::helperBundleID),
                                                             surroundings_.helperLocations);
    modelStorage_ = {skyvet::WLANStorage::create(), std::make_shared<placora::FavoritesStorage>()};

    std::vector<std::string_view> authorizationDomains(surroundings_.authorizationDomains.begin(),
                                                       surroundings_.authorizationDomains.end());
    const auto pinnedNames = certificateNames(authorizationDomains, surroundings_.apiDomain);

    if (auto reachability = bedrune::Reachability::create(captivePortalHost(surroundings_.apiDomain))) {
        reachability_ = *reachability;
    }

    auto tokenStorage = tessary::standardKeychainManager(false, bedrune::Accessibility::always(true),
                                                         std::string(Constants::groupBundleID),
                                                         std::string(Constants::serviceID));
    auto made = parlon::NetworkEngine::create([&](parlon::NetworkEngineInput& input) {
        input.setDomainConfiguration(parlon::DomainConfiguration(
            surroundings_.apiDomain, surroundings_.authorizationDomains, surroundings_.apiDomain));
        input.setStorage(tokenStorage);
        input.setUserAgent(context_.userAgent);
        input.setUdid(tessary::DeviceInfo::deviceID());
        input.setMetadata(deviceMetadata());
        input.setPinningMode(codrel::PinningMode::certificates(pinnedNames));
        if (surroundings_.timeSources) input.setTimeSources(surroundings_.timeSources);
        if (surroundings_.powerEvents) input.setPowerEvents(surroundings_.powerEvents);
    });
    if (!made) return std::unexpected(std::move(made.error()));
    networkEngine_ = *made;
    networkEngine_->setReachability(reachability_);

    tessary::ExceptionTrackingContainer::setSaved(context_.exceptionTracker);
    exceptionHandler_ = std::make_shared<TrackerExceptionHandler>(context_.exceptionTracker);
    networkEngine_->setup(exceptionHandler_);
    eventsRecorder_->setDelegate(context_.eventsTracker);

    deviceInformationService_ =
        std::make_shared<acctora::DeviceInformationService>(networkEngine_, networkEngine_);
    updateInformationService_ = std::make_shared<acctora::UpdateInformationService>(networkEngine_);
    accountAuthenticationService_ = acctora::AccountAuthenticationService::create(networkEngine_);
    sessionService_ = acctora::SessionService::create(networkEngine_);
    userService_ = acctora::UserService::create(networkEngine_, networkEngine_, networkErrorHandler_);

    availabilityCommunicator_->setSessionService(sessionService_);
    availabilityCommunicator_->setUserService(userService_);

    gorvathProvider_ = gorvath::GorvathProvider::configured(networkEngine_, gorvath::Referrer::tavrin,
                                                            tokenStorage, surroundings_.gorvathSettings);

    std::weak_ptr<EngineContainer> weak = weak_from_this();
    userService_->on(acctora::UserService::Callback::invalidate, [weak] {
        if (auto self = weak.lock()) self->gorvathProvider_->invalidate();
    });
    userService_->on(acctora::UserService::Callback::obtainNewUser, [weak] {
        if (auto self = weak.lock()) self->gorvathProvider_->authorize([](auto&&) {});
    });
    return {};
}

void EngineContainer::load(std::function<void(bool)> completion) {
    log("Load");
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        generation = generation_;
    }
    std::weak_ptr<EngineContainer> weak = weak_from_this();
    platform::DispatchQueue::global()->async([weak, generation, completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) return;
        self->sessionService_->validateSession([](bool valid) {
            if (!valid) log("Session is not valid");
        });
        self->userService_->provideUser([weak, generation, completion](std::optional<parlon::User> user) {
            auto self = weak.lock();
            if (!self) return;
            if (!user) {
                self->userService_->invalidate();
                completion(false);
                return;
            }
            self->loadUser(*user, generation, completion);
        });
    });
}

bool EngineContainer::isCurrent(std::uint64_t generation) const {
    std::lock_guard lock(mutex_);
    return generation_ == generation;
}

void EngineContainer::loadUser(const parlon::User& user, std::uint64_t generation,
                               const std::function<void(bool)>& completion) {
    if (!isCurrent(generation)) {
        log("Load overtaken by invalidation");
        completion(false);
        return;
    }
    auto settings = settora::Settora::configured(
        [&user](settora::Settora::Context& context) { context.identifier = std::to_string(user.id); });
    auto places = placora::Placora::configured([this](placora::Placora::Context& context) {
        context.locationsProvider = std::make_shared<placora::GorvathLocationsProvider>(gorvathProvider_);
        context.locationAccessor = networkEngine_;
        context.favoritesContainer = modelStorage_.favoritesStorage;
    });
    auto wlanPreferences = facetta::SettoraWLANPreferences::create(settings);
    deviceInformationService_->registerForRemoteNotifications();
    places->reloadData();
    places->setupOptimal([](bool succeeded) {
        log(std::string("Finish Load optimal with status: ") + (succeeded ? "true" : "false"));
    });

    std::weak_ptr<haltren::KillSwitchMonitoring> killSwitchMonitor;
    auto communicator = makeConnectionCommunicator(settings, places, wlanPreferences, killSwitchMonitor);
    communicator->setup();
    if (isCurrent(generation)) availabilityCommunicator_->setEventsMonitor(networkEngine_->eventsMonitor());
    helperCommunicator_->setup();

    std::weak_ptr<placora::Placora> weakPlaces = places;
    applyServerDefaults(
        *settings, user.default_,
        {.identifierForRegion = [weakPlaces](const std::string& code) -> std::optional<std::string> {
             auto places = weakPlaces.lock();
             return places ? places->identifier(code) : std::nullopt;
         },
         .regionIdentifiers =
             [weakPlaces] {
                 std::vector<std::string> identifiers;
                 if (auto places = weakPlaces.lock()) {
                     for (const auto& region : places->forestProvider()->provideData().regions) {
                         identifiers.push_back(region->identifier());
                     }
                 }
                 return identifiers;
             },
         .randomIndex = surroundings_.randomIndex});

    // The modules become the container's in one step, unless an invalidation overtook the load:
    // then they end here and the container stays as the invalidation left it.
    bool installed = false;
    {
        std::lock_guard lock(mutex_);
        if (generation_ == generation) {
            settora_ = settings;
            placora_ = places;
            wlanPreferences_ = wlanPreferences;
            connectionCommunicator_ = communicator;
            killSwitchMonitor_ = killSwitchMonitor;
            isLoaded_ = true;
            installed = true;
        }
    }
    if (!installed) {
        log("Load overtaken by invalidation");
        endUserModules(places, communicator);
        completion(false);
        return;
    }
    places->reloadQualities();
    // Before the completion, so that whoever hears of the load also sees it recorded.
    engineState_.wasLoaded = true;
    completion(true);
}

std::shared_ptr<ConnectionCommunicatior> EngineContainer::makeConnectionCommunicator(
    const std::shared_ptr<settora::Settora>& settings, const std::shared_ptr<placora::Placora>& places,
    const std::shared_ptr<facetta::SettoraWLANPreferences>& wlanPreferences,
    std::weak_ptr<haltren::KillSwitchMonitoring>& killSwitchMonitor) {
    return ConnectionCommunicatior::configured([&](ConnectionCommunicatior::Context& context) {
        auto killSwitch = haltren::KillSwitchModule::create();
        killSwitch->setKillSwitchControl(helperCommunicator_);
        killSwitchMonitor = killSwitch;
        context.killSwitchModule = killSwitch;

        context.proxyModule = sorvex::ProxyModule::configured([this](sorvex::ProxyModule::Context& proxy) {
            proxy.serverAccessor = networkEngine_;
            proxy.networkErrorHandler = networkErrorHandler_;
        });
        context.proxyModule->setProxyControl(helperCommunicator_);
        context.agreementService = agreementService();
        context.wlanModule = skyvet::WLANModule::create(
            {.settora = wlanPreferences, .storage = modelStorage_.wlanStorage}, surroundings_.wlanWatchers);
        context.placora = places;
        context.settora = settings;

        const VPNManagerProvider::HelperControls controls{helperCommunicator_, helperCommunicator_,
                                                          helperCommunicator_};
        context.conduxa = conduxa::Conduxa::configured([&](conduxa::Conduxa::Context& core) {
            core.gorvathProvider = gorvathProvider_;
            core.networkErrorHandler = networkErrorHandler_;
            core.managerProvider = VPNManagerProvider::create(controls, *context.wlanModule,
                                                              surroundings_.keyStorage, reachability_,
                                                              {.manager = surroundings_.systemVPNManager,
                                                               .reachability = nullptr,
                                                               .powerEvents = surroundings_.powerEvents});
            core.publicKeyProvider = surroundings_.keyStorage;
        });
        context.conduxa->setup(vpnProtocol(facetta::connectionProtocol(*settings)));
    });
}

void EngineContainer::invalidate() {
    availabilityCommunicator_->setEventsMonitor(nullptr);
    std::shared_ptr<placora::Placora> places;
    std::shared_ptr<ConnectionCommunicatior> communicator;
    {
        std::lock_guard lock(mutex_);
        ++generation_;
        settora_.reset();
        wlanPreferences_.reset();
        places = std::exchange(placora_, nullptr);
        communicator = std::exchange(connectionCommunicator_, nullptr);
        isLoaded_ = false;
    }
    endUserModules(places, communicator);
    log("Invalidate");
}

bool EngineContainer::isLoaded() const {
    std::lock_guard lock(mutex_);
    return isLoaded_;
}

std::shared_ptr<settora::Settora> EngineContainer::settora() const {
    std::lock_guard lock(mutex_);
    return settora_;
}

std::shared_ptr<placora::Placora> EngineContainer::placora() const {
    std::lock_guard lock(mutex_);
    return placora_;
}

std::shared_ptr<ConnectionCommunicatior> EngineContainer::connectionCommunicator() const {
    std::lock_guard lock(mutex_);
    return connectionCommunicator_;
}

std::shared_ptr<haltren::KillSwitchMonitoring> EngineContainer::killSwitchMonitor() const {
    std::lock_guard lock(mutex_);
    return killSwitchMonitor_.lock();
}

std::shared_ptr<AgreementService> EngineContainer::agreementService() {
    std::lock_guard lock(mutex_);
    if (!agreementService_) agreementService_ = AgreementService::create(helperCommunicator_);
    return agreementService_;
}

}  // namespace tavrin
