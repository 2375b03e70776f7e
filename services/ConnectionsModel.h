/*
 * Declares an observable model that widgets read through const getters and follow through change
 * signals. load() fills it, connect() and startExtraction() act on it, and reset() returns it to
 * its starting state. The three nested state types pair a kind with the text or id that belongs to
 * it, and are built through their static functions. The futures tell a caller when a flow has
 * ended; what came of it is in the states and in onOutcome.
 */
#pragma once

#include "core/Clock.h"
#include "services/ConnectRedirect.h"
#include "services/ConnectorsClient.h"

#include <QMap>
#include <QObject>

#include <functional>
#include <memory>

namespace orvelle::services {

// The state behind every screen that shows connected accounts, and the flows that change it: loading,
// connecting or disconnecting one tool, and starting an extraction. Every failure becomes one sentence.
class ConnectionsModel : public QObject {
    Q_OBJECT
public:
    // Progress of the last request for one tool, not whether the tool is connected; a connected
    // tool is normally idle here. Ask isConnected() for the connection itself.
    struct RowState {
        enum class Kind { failed, idle, working };
        Kind kind = Kind::idle;
        QString message;  // failed
        static RowState failed(QString m) { return {Kind::failed, std::move(m)}; }
        static RowState idle() { return {}; }
        static RowState working() { return {Kind::working, {}}; }
        friend bool operator==(const RowState&, const RowState&) = default;
    };
    // Equality includes the message, so a second failure with a different text still triggers
    // loadStateChanged().
    struct LoadState {
        enum class Kind { failed, idle, loading, loaded };
        Kind kind = Kind::idle;
        QString message;  // failed
        static LoadState failed(QString m) { return {Kind::failed, std::move(m)}; }
        static LoadState idle() { return {}; }
        static LoadState loading() { return {Kind::loading, {}}; }
        static LoadState loaded() { return {Kind::loaded, {}}; }
        friend bool operator==(const LoadState&, const LoadState&) = default;
    };
    // jobID is filled only for started and message only for failed; the other kinds leave both
    // empty.
    struct ExtractionState {
        enum class Kind { started, failed, notStarted, skipped, starting, alreadyRunning };
        Kind kind = Kind::notStarted;
        QString jobID;    // started
        QString message;  // failed
        static ExtractionState started(QString id) { return {Kind::started, std::move(id), {}}; }
        static ExtractionState failed(QString m) { return {Kind::failed, {}, std::move(m)}; }
        static ExtractionState notStarted() { return {}; }
        static ExtractionState skipped() { return {Kind::skipped, {}, {}}; }
        static ExtractionState starting() { return {Kind::starting, {}, {}}; }
        static ExtractionState alreadyRunning() { return {Kind::alreadyRunning, {}, {}}; }
        friend bool operator==(const ExtractionState&, const ExtractionState&) = default;
    };
    // An event for the onOutcome callback, not a stored state. The kind failed comes from a
    // connect flow and carries no failure value; its text is in the row state.
    struct Outcome {
        enum class Kind { syncFailed, connectStarted, connected, cancelled, failed, disconnected };
        Kind kind;
        std::optional<ControlPlaneFailure> failure;  // syncFailed
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    // The interval runs from the end of one refresh to the start of the next. With 120 refreshes a
    // task waits up to 120 x 5 = 600 seconds, plus the time the requests take.
    static constexpr Duration settleInterval = std::chrono::seconds(5);
    static constexpr int settleLimit = 120;

    // Settling waits run on `clock`.
    ConnectionsModel(ConnectorsClient client, ExtractionClient extractor, std::shared_ptr<ConnectRedirecting> redirect,
                     QString callbackScheme, QString successRedirect, Clock& clock, QObject* parent = nullptr);
    ~ConnectionsModel() override;

    // These getters return references to live members, so a caller that needs the values across a
    // change must copy them.
    const QList<Connector>& connectors() const { return connectors_; }
    const QMap<QString, Connection>& connections() const { return connections_; }
    const QMap<QString, RowState>& rowStates() const { return rowStates_; }
    const LoadState& loadState() const { return loadState_; }
    const ExtractionState& extraction() const { return extraction_; }

    // Called with the tool key (empty for a failed synchronisation during load) and what happened.
    std::function<void(const QString& tool, const Outcome& outcome)> onOutcome;

    Async<Done> load();
    // true connects the tool, false disconnects it; a second request for a tool already working is ignored.
    Async<Done> connect(const QString& tool, bool enable);
    Async<ExtractionState> startExtraction();

    bool isConnected(const QString& tool) const;
    // A tool without an entry reads as idle, so rows need no setup before their first request.
    RowState rowState(const QString& tool) const { return rowStates_.value(tool, RowState::idle()); }
    bool hasAnyConnection() const;
    QStringList connectedTools() const;
    bool allConnected() const;
    bool isAnyRowWorking() const;
    // The task object exists exactly while settling runs, so the pointer itself is the flag.
    bool isSettling() const { return settle_ != nullptr; }
    // Refreshes the running settle task has finished.
    int settleRefreshes() const;
    void stopSettling();
    // Empties the model for the next account; flows still running for the previous one change nothing.
    void reset();

    static QString failureText(const ControlPlaneFailure& failure);

signals:
    void connectorsChanged();
    void connectionsChanged();
    void rowStateChanged(const QString& tool);
    void loadStateChanged();
    void extractionChanged();
    void settlingChanged();

private:
    // Only declared here; the definition is in the source file, which is why the destructor is
    // defined there too.
    struct Settle;
    void setConnectors(QList<Connector> c);
    void setConnections(QMap<QString, Connection> c);
    void applyConnections(const ConnectionsSnapshot& snapshot);
    void setRowState(const QString& tool, RowState s);
    void setLoadState(LoadState s);
    void setExtraction(ExtractionState s);
    void report(const QString& tool, Outcome outcome);
    bool needsSettling() const;
    void scheduleSettle();
    void settleStep();
    Async<Done> refreshConnections();
    void connectFlow(const QString& tool, const Async<Done>::Promise& done);
    void disconnectFlow(const QString& tool, const Async<Done>::Promise& done);

    QList<Connector> connectors_;
    // Keyed by tool, the same key that Connector::slug is compared with.
    QMap<QString, Connection> connections_;
    QMap<QString, RowState> rowStates_;
    LoadState loadState_;
    ExtractionState extraction_;
    // Held by reference, so the clock must outlive the model.
    Clock& clock_;
    ConnectorsClient client_;
    ExtractionClient extractor_;
    std::shared_ptr<ConnectRedirecting> redirect_;
    QString callbackScheme_;
    QString successRedirect_;
    std::unique_ptr<Settle> settle_;
    // Goes up for each settle task and is not set back by reset(), so a late callback cannot
    // mistake a new task for its own.
    quint64 lastSettleGeneration_ = 0;
    // Raised only by reset(). Flows compare their saved value with it: one started at 3 drops its
    // result once this is 4.
    int generation_ = 0;
};

}  // namespace orvelle::services
