/*
 * Turns screens into display numbers and numbers back into screens. The lookup functions work on
 * any ScreenList and ask it again on each call, so a number kept by a caller may match no screen
 * later; the reverse lookup then falls back in steps. QtScreenList feeds them from Qt and hashes
 * each output's name into its number.
 */
#include "ui/DisplayLookup.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace orvelle::ui {

namespace DisplayLookup {

std::optional<std::uint32_t> displayID(const DisplayScreen& screen) { return screen.number; }

std::vector<StripDisplay::Candidate> stripDisplayCandidates(const ScreenList& list) {
    std::vector<StripDisplay::Candidate> out;
    for (const DisplayScreen& s : list.screens()) {
        const auto id = displayID(s);
        if (!id) continue;
        out.push_back({*id, s.frame, s.safeAreaTop > 0, s.builtIn});
    }
    return out;
}

std::optional<std::uint32_t> pointerDisplayID(const ScreenList& list) {
    const QPointF pointer = list.pointerLocation();
    for (const DisplayScreen& s : list.screens())
        if (StripDisplay::contains(s.frame, pointer)) return displayID(s);  // later screens are not tried
    return std::nullopt;
}

std::optional<DisplayScreen> screen(std::optional<std::uint32_t> number, const ScreenList& list) {
    const std::vector<DisplayScreen> screens = list.screens();
    if (number)
        for (const DisplayScreen& s : screens)
            if (displayID(s) == number) return s;
    // The index comes from a separate call, not from the copied list, so it is checked against the
    // size first: index 0 with no screens gives none.
    if (const auto main = list.mainScreen(); main && *main < screens.size()) return screens[*main];
    if (!screens.empty()) return screens.front();
    return std::nullopt;
}

}  // namespace DisplayLookup

std::optional<std::uint32_t> QtScreenList::numberForName(const QString& outputName) {
    if (outputName.isEmpty()) return std::nullopt;
    // FNV-1a over the UTF-16 name: the same output gives the same number on every call and every run.
    std::uint32_t hash = 2166136261u;
    for (QChar c : outputName) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    return hash;
}

bool QtScreenList::isBuiltInName(const QString& outputName) {
    // Only the start of the name counts, in any case: "edp-1" matches, "DP-1" does not.
    for (const char* prefix : {"eDP", "LVDS", "DSI"})
        if (outputName.startsWith(QLatin1String(prefix), Qt::CaseInsensitive)) return true;
    return false;
}

std::vector<DisplayScreen> QtScreenList::screens() const {
    std::vector<DisplayScreen> out;
    // Without a GUI application, even with a plain QCoreApplication, the list stays empty.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return out;
    for (QScreen* s : QGuiApplication::screens())
        out.push_back({numberForName(s->name()), QRectF(s->geometry()), 0, isBuiltInName(s->name()), s});
    return out;
}

std::optional<std::size_t> QtScreenList::mainScreen() const {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
    const QList<QScreen*> screens = QGuiApplication::screens();
    const qsizetype i = screens.indexOf(QGuiApplication::primaryScreen());
    // indexOf gives −1 when the primary screen is not in the list; that becomes none, not a huge
    // unsigned index.
    return i >= 0 ? std::optional<std::size_t>(std::size_t(i)) : std::nullopt;
}

QPointF QtScreenList::pointerLocation() const { return QPointF(QCursor::pos()); }

}  // namespace orvelle::ui
