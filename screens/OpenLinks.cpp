/*
 * Turns a link's text into the screen it asks for and holds that screen until something takes it.
 * Parsing keeps two outcomes apart: a link with another scheme or host gives nothing, while a
 * matching one with a missing or unknown screen falls back to home.
 */
#include "screens/OpenLinks.h"

#include "core/UrlText.h"

#include <QByteArray>
#include <QUrl>

namespace orvelle::screens {

void OpenLinks::setPending(std::optional<Screen> screen) {
    if (pending_ == screen) return;
    pending_ = screen;
    emit pendingChanged();
}

std::optional<OpenLinks::Screen> OpenLinks::take() {
    // Copied first, since the next call empties the field. Taking from an empty slot emits no
    // signal.
    const auto screen = pending_;
    setPending(std::nullopt);
    return screen;
}

QString toString(OpenLinks::Screen screen) {
    switch (screen) {
    case OpenLinks::Screen::home: return QStringLiteral("home");
    case OpenLinks::Screen::permissions: return QStringLiteral("permissions");
    case OpenLinks::Screen::connectors: return QStringLiteral("connectors");
    }
    return {};
}

std::optional<OpenLinks::Screen> openLinkScreenFromString(const QString& raw) {
    for (auto s : {OpenLinks::Screen::home, OpenLinks::Screen::permissions, OpenLinks::Screen::connectors})
        if (toString(s) == raw) return s;
    return std::nullopt;
}

std::optional<OpenLinks::Screen> OpenLinks::parseScreen(const QString& url) {
    // QUrl lower-cases the scheme and host, so the comparison is made on the text itself.
    if (UrlText::scheme(url) != QLatin1String("orvelle") || UrlText::host(url) != QLatin1String("open")) return std::nullopt;
    QStringView path = UrlText::afterAuthority(url);
    // Cuts at the first ? or #, so /permissions/more?x=1 becomes /permissions/more, whose first
    // segment is permissions.
    const qsizetype pathEnd = [&] {
        for (qsizetype i = 0; i < path.size(); ++i)
            if (path[i] == u'?' || path[i] == u'#') return i;
        return path.size();
    }();
    path = path.left(pathEnd);
    QString candidate;
    if (path.startsWith(u'/')) {
        const auto segments = path.mid(1).split(u'/', Qt::SkipEmptyParts);
        // Decoded only after the split, so an encoded slash (%2F) stays inside its segment.
        if (!segments.isEmpty()) candidate = QUrl::fromPercentEncoding(segments.first().toUtf8());
    }
    return openLinkScreenFromString(candidate).value_or(Screen::home);
}

}  // namespace orvelle::screens
