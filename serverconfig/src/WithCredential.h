#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "gorvath/BackendFetching.h"
#include "gorvath/CredentialStore.h"

namespace gorvath {

// Hands the VPN credential to `next`: the stored one at once, else the one the fetcher brings (and
// stores) later, on the thread that delivers it. A failure list goes to `failed`. When `owner` is
// gone by the time the fetched one arrives, neither is called.
template <class Owner>
void withCredential(const std::weak_ptr<Owner>& owner, const CredentialStore& store, CredentialObtaining& fetcher,
                    std::string_view passphrase, std::function<void(Owner&, parlon::Credential)> next,
                    std::function<void(std::vector<platform::Error>)> failed) {
    if (auto stored = store.credential(passphrase)) {
        if (auto self = owner.lock()) next(*self, std::move(*stored));
        return;
    }
    fetcher.obtainCredential([owner, next = std::move(next), failed = std::move(failed)](
                                 BackendResult<parlon::Credential> result) {
        const auto self = owner.lock();
        if (!self) return;
        if (result) {
            next(*self, std::move(*result));
        } else {
            failed(std::move(result.error()));
        }
    });
}

}  // namespace gorvath
