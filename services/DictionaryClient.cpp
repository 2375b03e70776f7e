/*
 * Turns dictionary and profile calls into HTTP requests on the control plane transport and decodes
 * the answers. Reads of words share listPath for the query and decodePage for the size check,
 * whether for one page or a list that follows cursors. A list keeps its progress in a shared
 * ListRun, which its callbacks hold until the promise is resolved. Calls return at once with an
 * Async that carries either the value or a ControlPlaneFailure.
 */
#include "services/DictionaryClient.h"

#include "core/EnumText.h"

#include <QJsonObject>
#include <QUrl>

#include <algorithm>

namespace orvelle::services {

namespace {
const QString kDictionaryPath = QStringLiteral("/api/v1/dictionary");
}

QString toString(DictionaryClient::Sort sort) {
    switch (sort) {
    case DictionaryClient::Sort::lastUsed: return QStringLiteral("last_used");
    case DictionaryClient::Sort::timesUsed: return QStringLiteral("times_used");
    case DictionaryClient::Sort::word: return QStringLiteral("word");
    case DictionaryClient::Sort::added: break;
    }
    return QStringLiteral("added");
}

QString toString(DictionaryClient::Order order) {
    return order == DictionaryClient::Order::ascending ? QStringLiteral("asc") : QStringLiteral("desc");
}

std::optional<DictionaryClient::Sort> enumFromString(QStringView text, std::type_identity<DictionaryClient::Sort>) {
    using S = DictionaryClient::Sort;
    // A new Sort must be added here as well as to toString. Without its own case there it would be
    // sent as "added", and that text always reads back as Sort::added.
    for (S s : {S::lastUsed, S::timesUsed, S::word, S::added})
        if (toString(s) == text) return s;
    return std::nullopt;
}

std::optional<DictionaryClient::Order> enumFromString(QStringView text, std::type_identity<DictionaryClient::Order>) {
    using O = DictionaryClient::Order;
    for (O o : {O::ascending, O::descending})
        if (toString(o) == text) return o;
    return std::nullopt;
}

// The encoded bytes are pure ASCII, so reading them as Latin-1 loses nothing. A space becomes %20
// and "ä" becomes %C3%A4.
QString percentEncodedComponent(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

// Writes `limit` as given, so callers must bring it into range first. Sorting by word, ascending,
// limit 200 and cursor "c2" gives "?sort=word&order=asc&limit=200&cursor=c2".
QString DictionaryClient::listPath(const Filter& filter, Sort sort, Order order, int limit,
                                   const std::optional<QString>& cursor) {
    // A list of pairs rather than a map keeps the parameters in this fixed order, so equal
    // arguments give the same path.
    QList<std::pair<QString, QString>> pairs = {
        {QStringLiteral("sort"), toString(sort)},
        {QStringLiteral("order"), toString(order)},
        {QStringLiteral("limit"), QString::number(limit)},
    };
    const auto add = [&pairs](const char* name, const std::optional<QString>& value) {
        // Null and empty both mean "not set"; an empty value would otherwise go out as "q=".
        if (value && !value->isEmpty()) pairs.append({QString::fromLatin1(name), *value});
    };
    add("q", filter.search);
    add("kind", filter.kind);
    add("source", filter.source);
    add("cursor", cursor);
    QStringList parts;
    for (const auto& [name, value] : pairs) parts.append(percentEncodedComponent(name) + u'=' + percentEncodedComponent(value));
    return kDictionaryPath + u'?' + parts.join(u'&');
}

namespace {

// The answer to a request for `limit` words; the transport has already refused one too large to read.
ControlPlaneResult<DictionaryPage> decodePage(const ControlPlaneTransport& transport, const QString& path, int limit,
                                              const ControlPlaneResult<QByteArray>& answer) {
    auto page = transport.decodeAnswer<DictionaryPage>("GET", path, answer);
    // Only a page that decoded is measured. With a limit of 1, two words are refused; fewer words
    // than the limit are fine.
    if (page && page->words.size() > limit) {
        // The body was readable JSON here, so decodeAnswer saw a success; the failure has to be
        // recorded separately before it is returned.
        transport.recordFailure("GET", path, ControlPlaneFailure::malformedResponse());
        return std::unexpected(ControlPlaneFailure::malformedResponse());
    }
    return page;
}

}  // namespace

Async<ControlPlaneResult<DictionaryPage>> DictionaryClient::page(const Filter& filter, Sort sort, Order order,
                                                                 int limit, const std::optional<QString>& cursor) const {
    // The clamped value serves both the query and the later size check. A limit of 1000 asks for
    // 200 and accepts at most 200; 0 and -5 ask for 1.
    const int clamped = std::clamp(limit, 1, maxPageSize);
    const QString path = listPath(filter, sort, order, clamped, cursor);
    // The callback runs when the answer arrives, so it owns copies of the transport, path and
    // limit and doesn't need this client to still exist.
    return transport_.send("GET", path).map([transport = transport_, path, clamped](ControlPlaneResult<QByteArray> answer) {
        return decodePage(transport, path, clamped, answer);
    });
}

namespace {

// The state of one list call, carried from page to page. `fetched` counts pages that named a next
// one, and `words` gathers entries in the order they arrive.
struct ListRun {
    ControlPlaneTransport transport;
    DictionaryClient::Filter filter;
    DictionaryClient::Sort sort;
    DictionaryClient::Order order;
    int maxPages;
    int fetched = 0;
    QList<DictionaryEntry> words;
    Async<ControlPlaneResult<QList<DictionaryEntry>>>::Promise promise;
};

// Requests one page and, from its callback, the next, so pages are fetched strictly one after
// another. Each request needs the cursor from the page before it; the first has none.
void fetchPage(const std::shared_ptr<ListRun>& run, const std::optional<QString>& cursor) {
    const QString path = DictionaryClient::listPath(run->filter, run->sort, run->order, DictionaryClient::maxPageSize, cursor);
    run->promise.follow(run->transport.send("GET", path), [run, path](ControlPlaneResult<QByteArray> answer) {
        auto page = decodePage(run->transport, path, DictionaryClient::maxPageSize, answer);
        // Ends the run on the first failure. Words gathered so far stay in `run` and are dropped
        // with it, so the caller gets the error alone.
        if (!page) return run->promise.resolve(std::unexpected(page.error()));
        run->words.append(page->words);
        // A missing or empty cursor marks the last page. An empty one must not be followed:
        // listPath would leave it out and the first page would be fetched again.
        if (page->nextCursor && !page->nextCursor->isEmpty()) {
            ++run->fetched;
            // With maxPages 2, the first page makes `fetched` 1 and the second is requested; that
            // one makes it 2 and the run ends, even if it named another cursor. This cap also
            // stops a service that keeps repeating a cursor.
            if (run->fetched < run->maxPages) return fetchPage(run, page->nextCursor);
        }
        run->promise.resolve(run->words);
    });
}

}  // namespace

Async<ControlPlaneResult<QList<DictionaryEntry>>> DictionaryClient::list(const Filter& filter, Sort sort, Order order,
                                                                         int maxPages) const {
    // A cap of 0 (or a negative one, a caller's mistake) asks for nothing.
    if (maxPages <= 0) return Async<ControlPlaneResult<QList<DictionaryEntry>>>::ready(QList<DictionaryEntry>());
    // The values fill ListRun by position, so they must follow its field order; the last three are
    // the page count, the words and the promise.
    auto run = std::make_shared<ListRun>(ListRun{transport_, filter, sort, order, maxPages, 0, {}, {}});
    fetchPage(run, std::nullopt);
    return run->promise.future();
}

Async<ControlPlaneResult<DictionaryEntry>> DictionaryClient::add(const QString& word,
                                                                 const std::optional<QString>& replacement,
                                                                 const std::optional<QString>& kind,
                                                                 const std::optional<QString>& heardAs) const {
    QJsonObject body{{QStringLiteral("word"), word}};
    // Optional keys are left out of the body when null or empty, so an empty replacement is sent
    // the same way as none.
    const auto put = [&body](const char* key, const std::optional<QString>& value) {
        if (value && !value->isEmpty()) body.insert(QString::fromLatin1(key), *value);
    };
    put("replacement", replacement);
    put("kind", kind);
    put("heard_as", heardAs);
    return transport_.sendDecoding<DictionaryEntry>("POST", kDictionaryPath, json::compact(body));
}

Async<ControlPlaneResult<Done>> DictionaryClient::remove(const QString& id) const {
    // Encoding the id keeps it a single path segment: "a/b?c" becomes "a%2Fb%3Fc" instead of
    // adding a segment and starting a query.
    return transport_.sendIgnoringAnswer("DELETE", kDictionaryPath + u'/' + percentEncodedComponent(id));
}

Async<ControlPlaneResult<DictionaryProfile>> DictionaryClient::profile() const {
    return transport_.sendDecoding<DictionaryProfile>("GET", QStringLiteral("/api/v1/profile"));
}

Async<ControlPlaneResult<DictionaryProfile>> DictionaryClient::updateProfile(const QString& persona) const {
    return transport_.sendDecoding<DictionaryProfile>("PUT", QStringLiteral("/api/v1/profile"),
                                                      json::compact(QJsonObject{{QStringLiteral("persona"), persona}}));
}

}  // namespace orvelle::services
