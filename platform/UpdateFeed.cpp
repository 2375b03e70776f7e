/*
 * Reads the update feed's XML into items and picks the one to offer. parse() goes through the
 * document once and keeps each version as text; newest() reads that text as a number, so an item
 * with a malformed version survives parsing and drops out only at selection.
 */
#include "platform/UpdateFeed.h"

#include <QXmlStreamReader>

namespace orvelle::platform::UpdateFeed {
namespace {

// Build numbers: an optional sign, then ASCII digits only (no spaces, no dots).
std::optional<qint64> buildOf(const QString& text) {
    // "+812" gives 812, while "-5", "8.1" and a lone "+" give nothing.
    QStringView v(text);
    if (v.startsWith(u'+')) v = v.mid(1);
    if (v.isEmpty() || v.startsWith(u'-')) return std::nullopt;
    // toLongLong takes a sign of its own, so without this check "++5" would pass as 5.
    for (QChar c : v)
        if (c < u'0' || c > u'9') return std::nullopt;
    bool ok = false;
    // Digits too large for 64 bits leave ok false, so the build counts as unreadable instead of
    // wrapping.
    const qint64 n = v.toLongLong(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

}  // namespace

std::expected<QList<UpdateFeedItem>, QString> parse(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    QList<UpdateFeedItem> items;
    if (!reader.readNextStartElement() || reader.name() != u"updates")
        return std::unexpected(QStringLiteral("not an update feed"));
    while (reader.readNextStartElement()) {
        if (reader.name() != u"item") {
            // Moves past the whole element, so that the next turn of the loop sees its sibling and
            // not its children.
            reader.skipCurrentElement();
            continue;
        }
        UpdateFeedItem item;
        const auto a = reader.attributes();
        item.version = a.value(QLatin1String("version")).toString();
        item.displayVersion = a.value(QLatin1String("displayVersion")).toString();
        item.channel = a.value(QLatin1String("channel")).toString();
        item.critical = a.value(QLatin1String("critical")) == u"true";
        while (reader.readNextStartElement()) {
            if (reader.name() == u"description") {
                // A child element inside the description raises a reader error, which fails the
                // whole feed below.
                item.description = reader.readElementText();
            } else if (reader.name() == u"archive") {
                const auto e = reader.attributes();
                item.archiveURL = QUrl(e.value(QLatin1String("url")).toString(), QUrl::StrictMode);
                // A missing or unreadable length becomes 0.
                item.length = e.value(QLatin1String("length")).toLongLong();
                item.signature = QByteArray::fromBase64(e.value(QLatin1String("signature")).toLatin1());
                reader.skipCurrentElement();
            } else {
                reader.skipCurrentElement();
            }
        }
        if (item.archiveURL.isValid() && !item.archiveURL.isEmpty()) items.append(item);
    }
    // An error ends the loops just as the end of the feed does, so it is checked here; a truncated
    // feed yields the error, not the items read so far.
    if (reader.hasError()) return std::unexpected(reader.errorString());
    return items;
}

QByteArray signedMessage(const QString& build, const QByteArray& archive) {
    // The build goes in as written: "812" and "+812" are equal to newest() but give different
    // messages.
    return QByteArrayLiteral("orvelle-update build ") + build.toUtf8() + '\n' + archive;
}

std::optional<UpdateFeedItem> newest(const QList<UpdateFeedItem>& items, const QSet<QString>& allowedChannels,
                                     std::optional<qint64> currentBuild) {
    if (!currentBuild) return std::nullopt;
    std::optional<UpdateFeedItem> best;
    // Starting from the running build makes one comparison do both jobs. With 800 running, builds
    // 790, 812, 805 select 812; among equal builds the first listed stays.
    qint64 bestBuild = *currentBuild;
    for (const auto& item : items) {
        if (!item.channel.isEmpty() && !allowedChannels.contains(item.channel)) continue;
        const auto build = buildOf(item.version);
        if (!build || *build <= bestBuild) continue;
        best = item;
        bestBuild = *build;
    }
    return best;
}

}  // namespace orvelle::platform::UpdateFeed
