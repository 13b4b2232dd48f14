/*
 * Turns the bytes of an update feed into a list of offers and picks the newest one. The signature
 * over the raw bytes is checked first, so the XML parser runs only on a feed signed under the
 * given key. A faulty enclosure is dropped on its own, while broken XML rejects the whole feed.
 */
#include "platform/update/Appcast.h"

#include <QByteArray>
#include <QUrl>
#include <QXmlStreamReader>
#include <algorithm>

#include "platform/update/UpdateSignature.h"

namespace platform {
namespace {

Error updateError(UpdateErrorCode code, std::string description) {
    return Error(std::string(kUpdateErrorDomain), static_cast<std::int64_t>(code), std::move(description));
}

// An enclosure counts only whole: every attribute present and well-formed, the address https.
std::optional<AppcastItem> itemFromEnclosure(const QXmlStreamAttributes& attributes) {
    bool buildOK = false;
    bool lengthOK = false;
    AppcastItem item;
    item.build = attributes.value("build").toLongLong(&buildOK);
    item.length = attributes.value("length").toULongLong(&lengthOK);
    item.version = attributes.value("version").toString().toStdString();
    item.url = attributes.value("url").toString().toStdString();
    item.signature = attributes.value("signature").toString().toStdString();
    const QUrl url(QString::fromStdString(item.url), QUrl::StrictMode);
    // A missing or non-numeric attribute leaves its flag false, so the zero Qt returns for a
    // failed conversion is never taken as a real value.
    if (!buildOK || !lengthOK || item.build <= 0 || item.length == 0 || item.version.empty() ||
        item.signature.empty() || !url.isValid() || url.scheme() != "https" || url.host().isEmpty()) {
        return std::nullopt;
    }
    return item;
}

}  // namespace

std::expected<std::vector<AppcastItem>, Error> readSignedAppcast(std::span<const std::uint8_t> feed,
                                                                 std::string_view base64Signature,
                                                                 std::span<const std::uint8_t> publicKey) {
    if (!verifyEd25519(publicKey, feed, base64Signature)) {
        return std::unexpected(
            updateError(UpdateErrorCode::badFeedSignature, "The update feed is not signed by us"));
    }
    QXmlStreamReader reader(
        QByteArray(reinterpret_cast<const char*>(feed.data()), static_cast<qsizetype>(feed.size())));
    std::vector<AppcastItem> items;
    bool inItem = false;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && reader.name() == QLatin1String("item")) {
            inItem = true;
        } else if (token == QXmlStreamReader::EndElement && reader.name() == QLatin1String("item")) {
            inItem = false;
        } else if (inItem && token == QXmlStreamReader::StartElement &&
                   reader.name() == QLatin1String("enclosure")) {
            // An enclosure that does not qualify is passed over without an error; an item with two
            // good ones yields two entries.
            if (auto item = itemFromEnclosure(reader.attributes())) items.push_back(std::move(*item));
        }
    }
    // The loop also ends on a parse error, so entries gathered before the break are discarded here
    // instead of being returned as a shortened list.
    if (reader.hasError()) {
        return std::unexpected(
            updateError(UpdateErrorCode::malformedFeed, reader.errorString().toStdString()));
    }
    return items;
}

std::optional<AppcastItem> newerUpdate(const std::vector<AppcastItem>& items, std::int64_t currentBuild,
                                       std::string_view skippedVersion) {
    std::optional<AppcastItem> newest;
    for (const AppcastItem& item : items) {
        // With currentBuild 10 and builds 9, 12 and 11 the result is 12; if the version of build
        // 12 was skipped, it is 11. Among equal builds the first one listed wins.
        if (item.build <= currentBuild || item.version == skippedVersion) continue;
        if (!newest || item.build > newest->build) newest = item;
    }
    return newest;
}

}  // namespace platform
