/*
 * Turns usage, history, tone and connection state into the words, order and flags that home cards
 * show. The functions keep no state and change none of their inputs, so each answer depends on the
 * arguments alone. Missing data gets a fallback text or an empty optional. Some rules build on
 * others: the last-dictation texts depend on hasLastDictation(), the connector order on
 * connectorRank(), and the sheet controls on readingUnsettled().
 */
#include "screens/HomeCardRules.h"

#include <algorithm>

namespace orvelle::screens {

using storage::HistoryListModel;
using Kind = services::Connection::SyncStatus::Kind;

// Falls back to the dash in two cases: no stats at all, or stats without a time text. The caption
// makes its own choice from the word text, so figure and caption can fall back separately.
QString HomeCardRules::statsFigure(const std::optional<services::UsageStats>& stats) {
    if (stats)
        if (auto t = stats->timeSavedText()) return *t;
    return QStringLiteral("—");
}

QString HomeCardRules::statsCaption(const std::optional<services::UsageStats>& stats) {
    if (stats)
        if (auto w = stats->wordsText()) return QStringLiteral("saved on ") + *w + QStringLiteral(" words");
    return QStringLiteral("time you did not spend typing");
}

// A missing model and one that has not started count as loading too, so a card need not claim
// there are no dictations before anything has been read.
bool HomeCardRules::recentsLoading(const HistoryListModel* recents) {
    return !recents || recents->phase().kind == HistoryListModel::Phase::Case::idle ||
           recents->phase().kind == HistoryListModel::Phase::Case::loading;
}

// Both texts below call this before using the records; it is what guarantees that front() has an
// element.
bool HomeCardRules::hasLastDictation(const HistoryListModel& recents) {
    return recents.phase().kind == HistoryListModel::Phase::Case::loaded && !recents.phase().records.empty();
}

QString HomeCardRules::lastDictationText(const HistoryListModel& recents) {
    if (hasLastDictation(recents)) return QStringLiteral("“") + recents.phase().records.front().response;
    return QStringLiteral("Nothing dictated on this computer yet.");
}

QString HomeCardRules::lastDictationFooter(const HistoryListModel& recents) {
    if (!hasLastDictation(recents)) return QStringLiteral("Your dictations will be listed here.");
    const auto n = recents.phase().records.size();
    // The number is that of the records held in the loaded phase: 1 gives "1 time", 3 gives "3
    // times".
    return QStringLiteral("You've written with Orvelle %1 time%2").arg(n).arg(n == 1 ? "" : "s");
}

// Packs chips into two rows with gaps of 8, then drops words from the end until the overflow label
// fits too. At width 100 with five chips of 40, each row takes two (40 + 8 + 40 = 88) and the
// fifth stops the loop. A label of 30 would need 88 + 8 + 30 = 126, so one word goes, x falls to
// 40, and 78 fits: three words remain.
QStringList HomeCardRules::fittedWords(const QStringList& words, qreal width, const ChipWidth& chipWidth) {
    QStringList taken;
    qreal x = 0;
    int row = 1;
    for (const QString& w : words) {
        const qreal cw = chipWidth(w);
        // Zero marks the start of the first row. The first word of a row is taken without a width
        // check, so a chip wider than the card still appears.
        if (x == 0) x = cw;
        else if (width >= x + 8 + cw) x += 8 + cw;
        else if (row == 1) {
            row = 2;
            x = cw;
        } else break;
        taken.append(w);
    }
    if (taken.size() < words.size() && taken.size() >= 2) {
        const qreal p = chipWidth(overflowLabel(words.size() - taken.size()));
        while (x + 8 + p > width && taken.size() > 1) {
            // Takes off the chip and the gap before it. If it was alone in the second row, x
            // becomes -8, and the 8 added in the test puts the label at the row's start.
            x -= chipWidth(taken.takeLast()) + 8;
        }
    }
    return taken;
}

QList<services::Persona::Tone> HomeCardRules::presetTones(const QList<services::Persona::Tone>& tones) {
    QList<services::Persona::Tone> out;
    for (const auto& t : tones)
        if (t.origin.compare(QLatin1String("preset"), Qt::CaseInsensitive) == 0) out.append(t);
    return out;
}

// Matches by name alone. A selected tone whose name is not among the presets gives no name, the
// same as no selection.
std::optional<QString> HomeCardRules::selectedPresetName(const QList<services::Persona::Tone>& presets,
                                                         const std::optional<services::Persona::Tone>& selected) {
    if (!selected) return std::nullopt;
    for (const auto& t : presets)
        if (t.name == selected->name) return t.name;
    return std::nullopt;
}

std::optional<services::Connection::SyncStatus> HomeCardRules::status(const services::ConnectionsModel& model, const QString& slug) {
    const auto it = model.connections().constFind(slug);
    if (it == model.connections().constEnd()) return std::nullopt;
    return it->status;
}

// Lower ranks come first: syncing, pending, failed, settled, then not connected. A failed row is
// tested before the sync status, so a connector whose last action failed ranks 2 even while it is
// syncing.
int HomeCardRules::connectorRank(const services::ConnectionsModel& model, const services::Connector& c) {
    if (!model.isConnected(c.slug)) return 4;
    if (model.rowState(c.slug).kind == services::ConnectionsModel::RowState::Kind::failed) return 2;
    const auto s = status(model, c.slug);
    if (!s) return 3;
    switch (s->kind()) {
    case Kind::syncing: return 0;
    case Kind::pending: return 1;
    case Kind::failed: return 2;
    case Kind::synced:
    case Kind::unknown: return 3;
    }
    // Reached only by a value outside the listed kinds. With no default label, compilers can warn
    // when a new kind is left out above.
    return 3;
}

QList<services::Connector> HomeCardRules::shownConnectors(const services::ConnectionsModel& model, int limit) {
    QList<services::Connector> list = model.connectors();
    // Stability keeps the model's own order among equal ranks, so cards do not swap places without
    // cause. Ranks 4, 3, 0, 3 with a limit of 3 give 0, 3, 3.
    std::stable_sort(list.begin(), list.end(),
                     [&](const services::Connector& a, const services::Connector& b) { return connectorRank(model, a) < connectorRank(model, b); });
    if (list.size() > limit) list.resize(limit);
    return list;
}

QString HomeCardRules::contextLabel(const QString& slug) {
    if (slug == QLatin1String("gmail")) return QStringLiteral("Emails");
    if (slug == QLatin1String("google_calendar")) return QStringLiteral("Events");
    if (slug == QLatin1String("google_drive")) return QStringLiteral("Files");
    if (slug == QLatin1String("slack")) return QStringLiteral("Messages");
    return QStringLiteral("Context");
}

QString HomeCardRules::statusLine(const std::optional<services::Connection::SyncStatus>& status, const QString& slug) {
    // Settled, unknown and absent statuses fall through to the kind of content, so a synced
    // "slack" reads "Messages".
    if (status) switch (status->kind()) {
        case Kind::pending: return QStringLiteral("Waiting to be read");
        case Kind::syncing: return QStringLiteral("Fetching context…");
        case Kind::failed: return QStringLiteral("Could not be read");
        case Kind::synced:
        case Kind::unknown: break;
        }
    return contextLabel(slug);
}

bool HomeCardRules::readingUnsettled(const std::optional<services::Connection::SyncStatus>& status) {
    return status && (status->kind() == Kind::pending || status->kind() == Kind::syncing || status->kind() == Kind::failed);
}

HomeCardRules::SheetControls HomeCardRules::sheetControls(bool connected, bool working,
                                                          const std::optional<services::Connection::SyncStatus>& status) {
    // Connected, idle and synced gives disconnect without status; while working it is the reverse.
    // A connected service whose reading failed gets both, so it can still be disconnected.
    return SheetControls{.status = !connected || working || readingUnsettled(status), .disconnect = connected && !working};
}

QString HomeCardRules::connectAccessibility(const services::Connector& c, bool connected) {
    return connected ? c.displayName() + QStringLiteral(" is connected") : QStringLiteral("Connect ") + c.displayName();
}

std::optional<HomeCardRules::Toast> HomeCardRules::toggleOutcome(const services::Connector& c, bool connect,
                                                                 const services::ConnectionsModel::RowState& row, bool connectedNow) {
    // Failure is checked first, whatever the connection state is now. After that a toast needs the
    // state to match the request; a connect that has neither failed nor taken effect gives none.
    if (row.kind == services::ConnectionsModel::RowState::Kind::failed)
        return Toast{true, QStringLiteral("Couldn’t %1 %2").arg(connect ? "connect" : "disconnect", c.displayName())};
    if (connect && connectedNow) return Toast{false, c.displayName() + QStringLiteral(" connected")};
    if (!connect && !connectedNow) return Toast{false, c.displayName() + QStringLiteral(" disconnected")};
    return std::nullopt;
}

}  // namespace orvelle::screens
