#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gorvath/DataType.h"
#include "platform/base/RawValueEnumeration.h"
#include "platform/bundle/Bundle.h"
#include "platform/error/Error.h"

namespace gorvath {

enum class DataProviderError { fileNotFound };

constexpr std::string_view rawValue(DataProviderError) { return "fileNotFound"; }
inline std::string description(DataProviderError error) { return std::string(rawValue(error)); }
inline constexpr std::string_view kDataProviderErrorDomain = "Gorvath.DataProviderError";

// One enciphered data file in the storage folder, and its seed in the library's resource bundle.
class DataProvider {
public:
    using Bytes = std::vector<std::uint8_t>;
    // Gives the resource bundle when a seed is first wanted (the library's own in the program).
    using BundleSource = std::function<std::shared_ptr<const platform::Bundle>()>;

    // Larger than any answer of the backend; a file beyond it is refused rather than read.
    static constexpr std::size_t kMaximumFileSize = 64 * 1024 * 1024;

    virtual ~DataProvider() = default;
    DataProvider(const DataProvider&) = delete;
    DataProvider& operator=(const DataProvider&) = delete;

    // False also when the storage folder cannot be had.
    bool fileExists() const;
    // fileNotFound when the bundle has no "<resourceName>.txt".
    std::expected<Bytes, platform::Error> seedData() const;
    std::expected<Bytes, platform::Error> storedData() const;
    // Replaces the file whole (0600): a reader, or the disk after a crash, sees the old content or
    // the new, never a part, and overlapping writes each leave one whole content.
    std::expected<void, platform::Error> store(std::span<const std::uint8_t> bytes) const;

    Referrer referrer() const { return referrer_; }
    // The seed's name for the referrer: "<stem>_alpha" for tavrin, "<stem>_omega" for quorvane.
    std::string resourceName() const;
    virtual std::string_view fileName() const = 0;
    // How refresh messages name the file.
    virtual std::string_view messageName() const = 0;
    virtual std::string_view typeName() const = 0;

protected:
    DataProvider(Referrer referrer, BundleSource bundle) : referrer_(referrer), bundle_(std::move(bundle)) {}
    virtual std::string_view resourceStem() const = 0;

private:
    std::expected<std::filesystem::path, platform::Error> filePath() const;

    const Referrer referrer_;
    const BundleSource bundle_;
};

class LocationsCategoriesDataProvider final : public DataProvider {
public:
    LocationsCategoriesDataProvider(Referrer referrer, BundleSource bundle) : DataProvider(referrer, std::move(bundle)) {}
    std::string_view fileName() const override { return "locationsCategories"; }
    std::string_view messageName() const override { return "categories"; }
    std::string_view typeName() const override { return "LocationsCategoriesDataProvider"; }

protected:
    std::string_view resourceStem() const override { return "locations"; }
};

class LocationsAddressesDataProvider final : public DataProvider {
public:
    LocationsAddressesDataProvider(Referrer referrer, BundleSource bundle) : DataProvider(referrer, std::move(bundle)) {}
    std::string_view fileName() const override { return "locationsAddresses"; }
    std::string_view messageName() const override { return "addresses"; }
    std::string_view typeName() const override { return "LocationsAddressesDataProvider"; }

protected:
    std::string_view resourceStem() const override { return "addresses"; }
};

class ConfigsDataProvider final : public DataProvider {
public:
    ConfigsDataProvider(Referrer referrer, BundleSource bundle) : DataProvider(referrer, std::move(bundle)) {}
    std::string_view fileName() const override { return "configs"; }
    std::string_view messageName() const override { return "configs"; }
    std::string_view typeName() const override { return "ConfigsDataProvider"; }

protected:
    std::string_view resourceStem() const override { return "configs"; }
};

}  // namespace gorvath

template <>
struct platform::RawValues<gorvath::DataProviderError> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "DataProviderError";
    static constexpr std::array allCases{gorvath::DataProviderError::fileNotFound};
};

template <>
struct platform::ErrorTraits<gorvath::DataProviderError> {
    static std::string domain(gorvath::DataProviderError) { return std::string(gorvath::kDataProviderErrorDomain); }
    static std::int64_t code(gorvath::DataProviderError error) { return static_cast<std::int64_t>(error); }
    static std::string description(gorvath::DataProviderError error) { return gorvath::description(error); }
};
