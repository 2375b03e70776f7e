/*
 * Keeps the connector list, the connections and a state for each tool in step with the connection
 * service, and signals when they change. Public calls start asynchronous chains on the clients;
 * their results go through the private setters, which store the value and emit the signal. Each
 * chain remembers generation_ from its start and drops its result if reset() has raised it since.
 * A successful load also starts a settle task, which polls the connections while some are still
 * pending or syncing.
 */
#include "services/ConnectionsModel.h"

#include "services/TextCapitalised.h"
#include "services/TransportErrorText.h"

namespace orvelle::services {

// One run of polling. refreshes counts finished polls against settleLimit, timer is the wait for
// the next poll, and refreshing is kept so that stopSettling() can cancel a poll under way.
struct ConnectionsModel::Settle {
    quint64 generation = 0;  // tells this task from a later one, whatever address that one gets
    int refreshes = 0;
    TimerHandle timer;
    Async<Done> refreshing;
};

ConnectionsModel::ConnectionsModel(ConnectorsClient client, ExtractionClient extractor,
                                   std::shared_ptr<ConnectRedirecting> redirect, QString callbackScheme,
                                   QString successRedirect, Clock& clock, QObject* parent)
    : QObject(parent),
      clock_(clock),
      client_(std::move(client)),
      extractor_(std::move(extractor)),
      redirect_(std::move(redirect)),
      callbackScheme_(std::move(callbackScheme)),
      successRedirect_(std::move(successRedirect)) {}

// Defaulted here and not in the header because destroying the unique_ptr needs the complete Settle
// type.
ConnectionsModel::~ConnectionsModel() = default;

// Maps a failure to the sentence shown to the user. An expired token is picked out before the
// general transport text, since signing in again is the remedy. The transport error is
// dereferenced only under the transport kind.
QString ConnectionsModel::failureText(const ControlPlaneFailure& failure) {
    switch (failure.kind()) {
    case ControlPlaneFailure::Kind::transport:
        if (failure.isTransport(TransportError::Kind::tokenExpired))
            return QStringLiteral("Your session expired. Sign in again to create the context.");
        return userMessage(*failure.transportError());
    case ControlPlaneFailure::Kind::unexpectedStatus:
        return QStringLiteral("The connection service had a problem. Try again in a moment.");
    case ControlPlaneFailure::Kind::malformedResponse:
        return QStringLiteral("The connection service sent something unexpected. Try again in a moment.");
    default: return failure.errorDescription();  // the carried text, unless blank
    }
}

void ConnectionsModel::setConnectors(QList<Connector> c) {
    // Equal data returns early, so a reload that brings nothing new emits no signal. The setters
    // for connections, load state and extraction do the same.
    if (c == connectors_) return;
    connectors_ = std::move(c);
    emit connectorsChanged();
}
void ConnectionsModel::setConnections(QMap<QString, Connection> c) {
    if (c == connections_) return;
    connections_ = std::move(c);
    emit connectionsChanged();
}
// Builds the map from nothing, so a tool missing from the snapshot disappears from the model
// instead of keeping its old entry.
void ConnectionsModel::applyConnections(const ConnectionsSnapshot& snapshot) {
    QMap<QString, Connection> byTool;
    for (const Connection& c : snapshot.connections) byTool.insert(c.tool, c);  // a repeated tool: the last wins
    setConnections(std::move(byTool));
}
// Unlike the other setters this one signals even when the state is the same as before.
void ConnectionsModel::setRowState(const QString& tool, RowState s) {
    rowStates_.insert(tool, std::move(s));
    emit rowStateChanged(tool);
}
void ConnectionsModel::setLoadState(LoadState s) {
    if (s == loadState_) return;
    loadState_ = std::move(s);
    emit loadStateChanged();
}
void ConnectionsModel::setExtraction(ExtractionState s) {
    if (s == extraction_) return;
    extraction_ = std::move(s);
    emit extractionChanged();
}
void ConnectionsModel::report(const QString& tool, Outcome outcome) {
    if (onOutcome) onOutcome(tool, outcome);
}

// A connection that exists but is not healthy counts as not connected.
bool ConnectionsModel::isConnected(const QString& tool) const {
    auto it = connections_.find(tool);
    return it != connections_.end() && it->healthy;
}

// Looks only at tools in the connector list. A healthy connection whose tool is not listed is
// ignored here, though connectedTools() includes it.
bool ConnectionsModel::hasAnyConnection() const {
    return std::any_of(connectors_.begin(), connectors_.end(), [this](const Connector& c) { return isConnected(c.slug); });
}

QStringList ConnectionsModel::connectedTools() const {
    QStringList out;
    for (auto it = connections_.begin(); it != connections_.end(); ++it)
        if (it->healthy) out.append(it.key());
    return out;
}

bool ConnectionsModel::allConnected() const {
    // The empty check is needed because all_of is true for an empty range, which would report
    // everything connected before a list has been loaded.
    return !connectors_.isEmpty() &&
           std::all_of(connectors_.begin(), connectors_.end(), [this](const Connector& c) { return isConnected(c.slug); });
}

bool ConnectionsModel::isAnyRowWorking() const {
    return std::any_of(rowStates_.begin(), rowStates_.end(), [](const RowState& s) { return s.kind == RowState::Kind::working; });
}

// Fetches the connector list first and synchronises the connections second. The future ends with
// Done on failure too, so a caller learns the result from loadState(). If only the synchronisation
// fails, the new connector list stays, the old connections stay, and the load state becomes
// failed.
Async<Done> ConnectionsModel::load() {
    Async<Done>::Promise done;
    setLoadState(LoadState::loading());
    const int generation = generation_;
    client_.connectors().then(this, [this, done, generation](ControlPlaneResult<QList<Connector>> listed) {
        // After a reset the result belongs to the previous account: nothing is stored, but the
        // promise is still resolved so the caller is not left waiting.
        if (generation != generation_) return done.resolve(Done{});
        if (!listed) {
            setLoadState(LoadState::failed(failureText(listed.error())));
            return done.resolve(Done{});
        }
        setConnectors(*listed);
        client_.sync().then(this, [this, done, generation](ControlPlaneResult<ConnectionsSnapshot> synced) {
            if (generation != generation_) return done.resolve(Done{});
            if (!synced) {
                setLoadState(LoadState::failed(failureText(synced.error())));
                report(QString(), Outcome{Outcome::Kind::syncFailed, synced.error()});
                return done.resolve(Done{});
            }
            applyConnections(*synced);
            setLoadState(LoadState::loaded());
            scheduleSettle();
            done.resolve(Done{});
        });
    });
    return done.future();
}

// One pending or syncing connection is enough. A connection without a status does not keep the
// polling going.
bool ConnectionsModel::needsSettling() const {
    for (const Connection& c : connections_) {
        if (!c.status) continue;
        const auto kind = c.status->kind();
        if (kind == Connection::SyncStatus::Kind::pending || kind == Connection::SyncStatus::Kind::syncing) return true;
    }
    return false;
}

// A running task is stopped first, so a new load starts again with zero refreshes and a full
// interval. When nothing is unsettled, no task is created and isSettling() is false.
void ConnectionsModel::scheduleSettle() {
    stopSettling();
    if (!needsSettling()) return;
    settle_ = std::make_unique<Settle>();
    settle_->generation = ++lastSettleGeneration_;
    settle_->timer = clock_.after(settleInterval, this, [this] { settleStep(); });
    emit settlingChanged();
}

// Runs one poll and sets the next timer only after that poll has finished, so polls of one task do
// not overlap and a slow answer pushes the next one back.
void ConnectionsModel::settleStep() {
    if (!settle_) return;
    settle_->refreshing = refreshConnections();
    settle_->refreshing.then(this, [this, generation = settle_->generation](Done) {
        if (!settle_ || settle_->generation != generation) return;  // stopped or replaced meanwhile
        Settle* settle = settle_.get();
        // Failed polls count too, because refreshConnections() ends with Done either way. With the
        // limit at 120, the poll that raises the count from 119 to 120 is the last, even if a
        // connection is still pending.
        ++settle->refreshes;
        if (!needsSettling() || settle->refreshes >= settleLimit) {
            // The task is removed before the signal, so a listener that asks isSettling() gets
            // false.
            settle_.reset();
            emit settlingChanged();
            return;
        }
        settle->timer = clock_.after(settleInterval, this, [this] { settleStep(); });
    });
}

int ConnectionsModel::settleRefreshes() const { return settle_ ? settle_->refreshes : 0; }

void ConnectionsModel::stopSettling() {
    if (!settle_) return;
    settle_->refreshing.cancel();
    settle_.reset();
    emit settlingChanged();
}

// Reads the current connections and stores them if the read worked. A failure is swallowed: the
// old connections stay and the future still ends with Done.
Async<Done> ConnectionsModel::refreshConnections() {
    const int generation = generation_;
    Async<Done>::Promise done;
    done.follow(client_.connections(), [this, done, generation](ControlPlaneResult<ConnectionsSnapshot> r) {
        if (r && generation == generation_) applyConnections(*r);
        done.resolve(Done{});
    });
    return done.future();
}

// Marks the row working, then hands over to connectFlow() or disconnectFlow() with an inner
// promise. The inner promise gives both flows one common ending. An ignored request gets a future
// that is already finished, even though the first flow is still running.
Async<Done> ConnectionsModel::connect(const QString& tool, bool enable) {
    Async<Done>::Promise done;
    if (rowState(tool).kind == RowState::Kind::working) {
        done.resolve(Done{});
        return done.future();
    }
    setRowState(tool, RowState::working());
    const int generation = generation_;
    Async<Done>::Promise flow;
    flow.future().then(this, [this, tool, done, generation](Done) {
        // Only a row still marked working goes back to idle, so a failed row keeps its message.
        // The generation check protects a row that the next account may have set working for the
        // same tool.
        if (generation == generation_ && rowState(tool).kind == RowState::Kind::working) setRowState(tool, RowState::idle());
        done.resolve(Done{});
    });
    if (enable) connectFlow(tool, flow);
    else disconnectFlow(tool, flow);
    return done.future();
}

// Runs the chain start, browser, synchronise. Each ending has to resolve done, otherwise connect()
// would leave the row working and refuse later requests for that tool.
void ConnectionsModel::connectFlow(const QString& tool, const Async<Done>::Promise& done) {
    const int generation = generation_;
    const auto stale = [this, generation] { return generation != generation_; };
    report(tool, Outcome{Outcome::Kind::connectStarted, std::nullopt});
    const auto fail = [this, tool, done](const QString& text) {
        // The row changes before the outcome is reported, so an outcome handler already sees the
        // failed state and its text.
        setRowState(tool, RowState::failed(text));
        report(tool, Outcome{Outcome::Kind::failed, std::nullopt});
        done.resolve(Done{});
    };
    client_.start(tool, successRedirect_, std::nullopt, false).then(this, [=, this](ControlPlaneResult<ConnectStart> started) {
        if (stale()) return done.resolve(Done{});
        if (!started) return fail(failureText(started.error()));
        redirect_->open(started->connectURL, callbackScheme_).then(this, [=, this](ConnectRedirectResult returned) {
            if (stale()) return done.resolve(Done{});
            // Giving up is not an error: the row returns to idle without a message, and the
            // outcome is cancelled instead of failed.
            if (!returned && returned.error() == ConnectRedirectError::cancelled) {
                setRowState(tool, RowState::idle());
                report(tool, Outcome{Outcome::Kind::cancelled, std::nullopt});
                return done.resolve(Done{});
            }
            if (!returned) {
                // The page may not have shown, yet the tool may be connected anyway: ask the service.
                refreshConnections().then(this, [=, this](Done) {
                    if (stale()) return done.resolve(Done{});
                    // If the refresh failed, this judges by the connections held before it.
                    if (!isConnected(tool)) return fail(QStringLiteral("The connection did not complete. Try again."));
                    report(tool, Outcome{Outcome::Kind::connected, std::nullopt});
                    done.resolve(Done{});
                });
                return;
            }
            // The browser coming back does not prove that the tool was connected; the
            // synchronised, healthy connection decides.
            client_.sync().then(this, [=, this](ControlPlaneResult<ConnectionsSnapshot> synced) {
                if (stale()) return done.resolve(Done{});
                if (!synced) return fail(failureText(synced.error()));
                applyConnections(*synced);
                if (!isConnected(tool)) return fail(capitalised(tool) + QStringLiteral(" was not connected. Try again."));
                report(tool, Outcome{Outcome::Kind::connected, std::nullopt});
                done.resolve(Done{});
            });
        });
    });
}

// On success the tool is removed locally without another request to the service. On failure the
// connection stays, the row shows the text, and no outcome is reported.
void ConnectionsModel::disconnectFlow(const QString& tool, const Async<Done>::Promise& done) {
    const int generation = generation_;
    client_.disconnect(tool).then(this, [this, tool, done, generation](ControlPlaneResult<Done> r) {
        if (generation != generation_) return done.resolve(Done{});
        if (!r) {
            setRowState(tool, RowState::failed(failureText(r.error())));
        } else {
            // Edits a copy because setConnections() compares old and new; changing the member
            // directly would hide the difference and lose the signal.
            QMap<QString, Connection> remaining = connections_;
            remaining.remove(tool);
            setConnections(std::move(remaining));
            report(tool, Outcome{Outcome::Kind::disconnected, std::nullopt});
        }
        done.resolve(Done{});
    });
}

// Without a connected listed tool the state becomes skipped and no request is sent. A conflict
// from the service means alreadyRunning and carries no error text.
Async<ConnectionsModel::ExtractionState> ConnectionsModel::startExtraction() {
    Async<ExtractionState>::Promise done;
    if (!hasAnyConnection()) {
        setExtraction(ExtractionState::skipped());
        done.resolve(extraction_);
        return done.future();
    }
    setExtraction(ExtractionState::starting());
    const int generation = generation_;
    extractor_.run().then(this, [this, done, generation](ControlPlaneResult<ExtractionJob> r) {
        ExtractionState state = r ? ExtractionState::started(r->jobID)
                                  : r.error().kind() == ControlPlaneFailure::Kind::conflict
                                        ? ExtractionState::alreadyRunning()
                                        : ExtractionState::failed(failureText(r.error()));
        // After a reset the model is left alone, but the caller of startExtraction() still
        // receives the state of its own request.
        if (generation == generation_) setExtraction(state);
        done.resolve(state);
    });
    return done.future();
}

void ConnectionsModel::reset() {
    // Raised first, so a callback that runs during the clearing below already counts as stale.
    ++generation_;
    stopSettling();
    setConnectors({});
    setConnections({});
    // The keys are saved because the signals need them after the map is cleared. Clearing first
    // means a listener that reads rowState() gets idle.
    const auto tools = rowStates_.keys();
    rowStates_.clear();
    for (const QString& tool : tools) emit rowStateChanged(tool);
    setLoadState(LoadState::idle());
    setExtraction(ExtractionState::notStarted());
}

}  // namespace orvelle::services
