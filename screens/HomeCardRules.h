#pragma once

#include "services/ConnectionsModel.h"
#include "services/Persona.h"
#include "services/UsageStats.h"
#include "storage/HistoryListModel.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace orvelle::screens {

// The home screen's texts and choices, as pure rules over the models' values.
struct HomeCardRules {
    // The statistics card.
    static QString statsFigure(const std::optional<services::UsageStats>& stats);
    static QString statsCaption(const std::optional<services::UsageStats>& stats);

    // The last-dictation card (none: no model yet, or still loading).
    static bool recentsLoading(const storage::HistoryListModel* recents);
    static QString lastDictationText(const storage::HistoryListModel& recents);
    static bool hasLastDictation(const storage::HistoryListModel& recents);
    static QString lastDictationFooter(const storage::HistoryListModel& recents);

    // The dictionary card's chips: the words that fit two rows of `width` with room for "+N".
    using ChipWidth = std::function<qreal(const QString&)>;
    static QStringList fittedWords(const QStringList& words, qreal width, const ChipWidth& chipWidth);
    static qreal wordChipWidth(qreal textWidth) { return std::ceil(textWidth) + 22; }
    static QString overflowLabel(qsizetype hidden) { return QStringLiteral("+%1").arg(hidden); }

    // The tone card.
    static QList<services::Persona::Tone> presetTones(const QList<services::Persona::Tone>& tones);
    static std::optional<QString> selectedPresetName(const QList<services::Persona::Tone>& presets,
                                                     const std::optional<services::Persona::Tone>& selected);

    // Connectors: rank (0 being read … 4 not connected), the four shown, the status line and context word.
    static int connectorRank(const services::ConnectionsModel& model, const services::Connector& connector);
    static QList<services::Connector> shownConnectors(const services::ConnectionsModel& model, int limit = 4);
    static std::optional<services::Connection::SyncStatus> status(const services::ConnectionsModel& model, const QString& slug);
    static QString contextLabel(const QString& slug);
    static QString statusLine(const std::optional<services::Connection::SyncStatus>& status, const QString& slug);
    // Whether the row offers "Disconnect": a connection can always be revoked while nothing is under way.
    static bool offersDisconnect(bool connected, bool working, bool pointed) { return connected && !working && pointed; }
    // Whether the connection's context is waiting, being read or could not be read.
    static bool readingUnsettled(const std::optional<services::Connection::SyncStatus>& status);
    // The connectors sheet's controls: the status button unless a connected connector is read and
    // settled, and "Disconnect" for any connection with nothing under way. Both show for a connection
    // whose reading waits, runs or failed, so one that never settles can still be removed.
    struct SheetControls {
        bool status = false;
        bool disconnect = false;
        bool operator==(const SheetControls&) const = default;
    };
    static SheetControls sheetControls(bool connected, bool working, const std::optional<services::Connection::SyncStatus>& status);
    static QString connectAccessibility(const services::Connector& c, bool connected);
    // The outcome toast of a connect or disconnect: failed (with "Try again") or done; none says nothing.
    struct Toast {
        bool failed = false;
        QString text;
    };
    static std::optional<Toast> toggleOutcome(const services::Connector& c, bool connect, const services::ConnectionsModel::RowState& row,
                                              bool connectedNow);
};

}  // namespace orvelle::screens
