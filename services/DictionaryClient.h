#pragma once

#include "services/ControlPlaneTransport.h"
#include "services/DictionaryEntry.h"

#include <QList>
#include <QString>

#include <optional>

namespace orvelle::services {

// The client of the user's custom dictionary on the control plane.
class DictionaryClient {
public:
    static constexpr int maxPageSize = 200;
    // No page of 200 words comes near this; a larger answer is refused unread, so it costs the window
    // no parsing.
    static constexpr qsizetype maxPageBytes = 1024 * 1024;
    enum class Sort { lastUsed, timesUsed, word, added };
    enum class Order { ascending, descending };

    struct Filter {
        std::optional<QString> search;
        std::optional<QString> kind;
        std::optional<QString> source;
    };

    explicit DictionaryClient(ControlPlaneTransport transport) : transport_(std::move(transport)) {}

    // One page; the limit is clamped to 1...200. A page holding more words than asked for, or a body over
    // the transport's bound, is a malformed answer.
    Async<ControlPlaneResult<DictionaryPage>> page(const Filter& filter, Sort sort, Order order, int limit,
                                                   const std::optional<QString>& cursor = std::nullopt) const;
    // The words of up to maxPages pages (200 words each), in the service's order; nothing partial on failure.
    Async<ControlPlaneResult<QList<DictionaryEntry>>> list(const Filter& filter, Sort sort, Order order,
                                                           int maxPages) const;
    Async<ControlPlaneResult<DictionaryEntry>> add(const QString& word,
                                                   const std::optional<QString>& replacement = std::nullopt,
                                                   const std::optional<QString>& kind = std::nullopt,
                                                   const std::optional<QString>& heardAs = std::nullopt) const;
    Async<ControlPlaneResult<Done>> remove(const QString& id) const;  // the service's "delete"
    Async<ControlPlaneResult<DictionaryProfile>> profile() const;
    Async<ControlPlaneResult<DictionaryProfile>> updateProfile(const QString& persona) const;

    // "/api/v1/dictionary?sort=...&order=...&limit=...[&q=..][&kind=..][&source=..][&cursor=..]"
    static QString listPath(const Filter& filter, Sort sort, Order order, int limit, const std::optional<QString>& cursor);

private:
    ControlPlaneTransport transport_;
};

QString toString(DictionaryClient::Sort sort);
QString toString(DictionaryClient::Order order);
std::optional<DictionaryClient::Sort> enumFromString(QStringView text, std::type_identity<DictionaryClient::Sort>);
std::optional<DictionaryClient::Order> enumFromString(QStringView text, std::type_identity<DictionaryClient::Order>);

// Percent-encodes everything but ASCII letters, digits and "-._~" (UTF-8 bytes).
QString percentEncodedComponent(const QString& text);

}  // namespace orvelle::services
