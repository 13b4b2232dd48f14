#pragma once

#include <functional>
#include <memory>

#include "gorvath/BackendFetching.h"
#include "gorvath/CredentialStore.h"
#include "gorvath/DataProviderFactory.h"
#include "gorvath/DataType.h"
#include "parlon/ProviderAccess.h"

namespace gorvath {

// Runs the provider's backend requests: downloads a data file's answer and stores it as that
// file, fetches and keeps the VPN credential, fetches the DNS-guard list. Every request holds the
// fetcher weakly: an answer that arrives after it is gone calls nothing. Completions run on the
// thread that delivers the answer. No request is ever cancelled.
class DataFetcher : public CredentialObtaining,
                    public DNSGuardFetching,
                    public std::enable_shared_from_this<DataFetcher> {
    struct Private {
        explicit Private() = default;
    };

public:
    // True when the new file was stored; false when the request, the cipher or the write failed,
    // and the old file is then left whole.
    using RefreshCompletion = std::function<void(bool)>;

    static std::shared_ptr<DataFetcher> create(std::shared_ptr<parlon::ProviderAccess> networkAccessor,
                                               std::shared_ptr<DataProviderFactory> dataProviderFactory,
                                               std::shared_ptr<CredentialStore> credentialStore);
    DataFetcher(Private, std::shared_ptr<parlon::ProviderAccess> networkAccessor,
                std::shared_ptr<DataProviderFactory> dataProviderFactory,
                std::shared_ptr<CredentialStore> credentialStore);

    void refreshLocationsCategories(RefreshCompletion completion = {});
    void refreshLocationsAddresses(RefreshCompletion completion = {});
    // Asks for the kinds tcp, udp, ipsec, wireguard, in this order.
    void refreshConfigs(RefreshCompletion completion = {});

    // Stores the credential before passing it on. When it cannot be stored (failedToEncrypt, or
    // KeychainError::unexpected when the Secret Service refuses the write) the completion gets
    // that one error and nothing is stored.
    void obtainCredential(BackendCompletion<parlon::Credential> completion) override;
    void obtainDNSGuardDomains(BackendCompletion<parlon::DNSGuard> completion) override;

private:
    // The request's answer handler: stores a success as the file of `type`.
    template <class T>
    std::function<void(BackendResult<T>)> storing(DataType type, RefreshCompletion completion);

    const std::shared_ptr<parlon::ProviderAccess> networkAccessor_;
    const std::shared_ptr<DataProviderFactory> dataProviderFactory_;
    const std::shared_ptr<CredentialStore> credentialStore_;
};

}  // namespace gorvath
