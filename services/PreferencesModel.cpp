/*
 * Keeps two copies of the preferences document, the local one that the setters change and the last
 * one the service confirmed, and carries changes from the first to the second. A setter edits
 * preferences_ and calls scheduleSave(); startNextSave() sends the whole configuration, and the
 * answer lands in confirmed_ or goes to reportFailedSave(). Until fetchDocument() has brought a
 * document, saves only wait in queuedSaves_. Answers remember the generation_ they were asked in,
 * and reset() raises it, so a late one is dropped.
 */
#include "services/PreferencesModel.h"

#include "core/Text.h"
#include "services/NetworkingLog.h"
#include "services/TransportErrorText.h"

#include <QCollator>

#include <algorithm>
#include <set>
#include <utility>

namespace orvelle::services {

namespace {
// Ignores case, so an origin of "Preset" counts as well.
bool isPreset(const Persona::Tone& t) { return text::equalIgnoringCase(t.origin, QStringLiteral("preset")); }
}  // namespace

PreferencesModel::PreferencesModel(const ControlPlaneTransport& transport, QObject* parent)
    : QObject(parent), personaClient_(transport), client_(transport) {}

PreferencesModel::~PreferencesModel() = default;

// The setters from here to setFailedAttempt() store first and emit after, and only on a real
// change: a slot reads the new value, and setting an equal one stays silent.
void PreferencesModel::setPhase(Phase p) {
    if (p == phase_) return;
    phase_ = std::move(p);
    emit phaseChanged();
}
void PreferencesModel::setPersona(std::optional<Persona> p) {
    if (p == persona_) return;
    persona_ = std::move(p);
    emit personaChanged();
}
void PreferencesModel::setPreferences(Preferences p) {
    if (p == preferences_) return;
    preferences_ = std::move(p);
    emit preferencesChanged();
}
void PreferencesModel::setConfirmed(Preferences p) {
    if (p == confirmed_) return;
    confirmed_ = std::move(p);
    emit confirmedChanged();
}
void PreferencesModel::setSaveFailed(bool f) {
    if (f == saveFailed_) return;
    saveFailed_ = f;
    emit saveFailedChanged();
}
void PreferencesModel::setSaveFailureMessage(QString m) {
    if (m == saveFailureMessage_) return;
    saveFailureMessage_ = std::move(m);
    emit saveFailureMessageChanged();
}
void PreferencesModel::setFailedAttempt(std::optional<JSONObject> a) {
    if (a == failedAttempt_) return;
    failedAttempt_ = std::move(a);
    emit failedAttemptChanged();
}

// Sorts the presets apart from the rest. The collator ignores case, so Zeta, alpha, Beta come out
// as alpha, Beta, Zeta, where a plain comparison of characters would put alpha last.
QList<Persona::Tone> PreferencesModel::ordered(const QList<Persona::Tone>& tones) {
    QList<Persona::Tone> presets, others;
    for (const auto& t : tones) (isPreset(t) ? presets : others).append(t);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(presets.begin(), presets.end(),
                     [&collator](const Persona::Tone& a, const Persona::Tone& b) { return collator.compare(a.name, b.name) < 0; });
    return presets + others;
}

// Reads the tones only from idle. After a failed tone read the phase is unavailable, so another
// call at most fetches a missing document; fetchingDocument_ keeps it from asking twice.
void PreferencesModel::load() {
    if (phase_.kind == Phase::Kind::idle) return reload();
    if (!hasDocument_ && !fetchingDocument_) fetchDocument(client_.fetch());
}

void PreferencesModel::reload() {
    setPhase(Phase::loading());
    const int generation = generation_;
    auto persona = personaClient_.persona();
    auto document = client_.fetch();
    // Set here already, because fetchDocument() runs only after the tones have answered. Without
    // it a load() or a change in between would start a second read of the document.
    fetchingDocument_ = true;
    persona.then(this, [this, generation, document](ControlPlaneResult<Persona> p) {
        if (generation != generation_) return;
        if (!p) {
            ORV_LOG_ERROR(preferences) << "tones could not be read — the control stays disabled";
            setPhase(Phase::unavailable());
        } else {
            // Taken before *p is moved from. The persona is set before the phase, so a slot on
            // phaseChanged already finds it.
            const QList<Persona::Tone> tones = ordered(p->tones);
            setPersona(std::move(*p));
            setPhase(Phase::loaded(tones));
        }
        fetchDocument(document);
    });
}

void PreferencesModel::fetchDocument(Async<ControlPlaneResult<Preferences>> fetch) {
    fetchingDocument_ = true;
    const int generation = generation_;
    fetch.then(this, [this, generation](ControlPlaneResult<Preferences> d) {
        // Returns before touching the flag, which after a reset() belongs to the next account's
        // read.
        if (generation != generation_) return;
        fetchingDocument_ = false;
        if (!d) {
            ORV_LOG_ERROR(preferences) << "preferences could not be read — falling back to defaults";
            failQueuedSaves(d.error());
            return;
        }
        adoptDocument(*d);
        if (!saveRunning_) startNextSave();
    });
}

// Merges three versions: an entry that differs between preferences_ and confirmed_ is a local
// change and wins. With nothing confirmed, a local polish=false and a document holding a tone and
// polish=true, the result is that tone with polish=false.
void PreferencesModel::adoptDocument(const Preferences& document) {
    // Entries changed here before the document arrived are laid over it; every other entry is the service's.
    Preferences next = document;
    std::set<QString> keys;
    for (const auto& [key, value] : preferences_.config) keys.insert(key);
    for (const auto& [key, value] : confirmed_.config) keys.insert(key);
    for (const QString& key : keys) {
        const auto mine = preferences_.config.find(key);
        const auto base = confirmed_.config.find(key);
        const bool hasMine = mine != preferences_.config.end();
        const bool hasBase = base != confirmed_.config.end();
        // Equal on both sides means no local change. An entry that only confirmed_ holds was
        // removed here and is erased from the new document too.
        if (hasMine == hasBase && (!hasMine || mine->second == base->second)) continue;
        if (hasMine) next.config[key] = mine->second;
        else next.config.erase(key);
    }
    setPreferences(std::move(next));
    // Takes the plain document, so the entries laid over it still differ and startNextSave() finds
    // something to send.
    setConfirmed(document);
    if (std::exchange(hasDocument_, true)) return;
    emit documentArrived();
}

void PreferencesModel::failQueuedSaves(const ControlPlaneFailure& failure) {
    if (queuedSaves_ == 0) return;
    // Without the service's document there is nothing safe to send: the change is withdrawn as a failed
    // save, and a retry reads the document first.
    queuedSaves_ = 0;
    // The attempt is passed as a copy, since the rollback inside overwrites preferences_ before
    // the attempt is stored.
    reportFailedSave(failure, preferences_.config, true);
    finishSave();
}

// Raises the flag last, so a slot on saveFailedChanged finds the message and the attempt in place.
// withdraw is false when a newer local change has to outlive the failure.
void PreferencesModel::reportFailedSave(const ControlPlaneFailure& failure, JSONObject attempted, bool withdraw) {
    ORV_LOG_ERROR(preferences) << "preferences write failed: " << priv(failure.debugDescription());
    if (withdraw) setPreferences(confirmed_);
    setFailedAttempt(std::move(attempted));
    setSaveFailureMessage(saveFailureText(failure));
    setSaveFailed(true);
}

// Clears the counters and flags before the setters emit, so a slot meets a model with no save
// under way. The closing finishSave() resolves those who waited for the dropped saves.
void PreferencesModel::reset() {
    ++generation_;
    queuedSaves_ = 0;
    saveRunning_ = false;
    hasDocument_ = false;
    fetchingDocument_ = false;
    setPhase(Phase::idle());
    setPersona(std::nullopt);
    setPreferences(Preferences{});
    setConfirmed(Preferences{});
    setSaveFailed(false);
    setSaveFailureMessage(QString());
    setFailedAttempt(std::nullopt);
    finishSave();
}

QList<Persona::Tone> PreferencesModel::tones() const {
    return phase_.kind == Phase::Kind::loaded ? phase_.tones : QList<Persona::Tone>();
}

bool PreferencesModel::hasTones() const { return !tones().isEmpty(); }

// Gives the entry from the tone list, not the stored spelling: a stored "formal" of origin
// "PRESET" yields the listed "Formal". Nothing is selected before the tones are loaded.
std::optional<Persona::Tone> PreferencesModel::selectedTone() const {
    const auto stored = preferences_.tone();
    if (!stored) return std::nullopt;
    for (const auto& t : tones())
        if (text::equalIgnoringCase(t.name, stored->name) && text::equalIgnoringCase(t.origin, stored->origin)) return t;
    return std::nullopt;
}

QString PreferencesModel::toneLabel() const {
    switch (phase_.kind) {
    case Phase::Kind::idle:
    case Phase::Kind::loading: return QStringLiteral("Loading\u2026");
    case Phase::Kind::unavailable: return QStringLiteral("Unavailable");
    case Phase::Kind::loaded: break;
    }
    if (auto selected = selectedTone()) return selected->name;
    return QStringLiteral("None yet");
}

bool PreferencesModel::isSelected(const QString& toneName) const {
    const auto selected = selectedTone();
    return selected && text::equal(selected->name, toneName);
}

void PreferencesModel::selectTone(const Persona::Tone& tone) {
    const auto selected = selectedTone();
    const auto stored = preferences_.tone();
    // Picking the shown tone again still saves while it is stored as a default, because setTone()
    // writes it without that mark.
    if (selected && text::equal(selected->name, tone.name) && stored && !stored->isDefault) return;
    Preferences next = preferences_;
    next.setTone(tone.name, tone.origin);
    setPreferences(std::move(next));
    scheduleSave();
}

void PreferencesModel::setLanguageSettings(const Preferences::LanguageSettings& settings) {
    const auto current = preferences_.languageSettings();
    if (current && *current == settings) return;
    Preferences next = preferences_;
    next.setLanguageSettings(settings);
    setPreferences(std::move(next));
    scheduleSave();
}

QString PreferencesModel::language() const { return preferences_.language().value_or(QStringLiteral("en-US")); }

// Compares with the stored entry, not with the fallback of language(): choosing en-US while none
// is stored is a change and is saved. setPolish() works the same way.
void PreferencesModel::setLanguage(const QString& language) {
    if (preferences_.language() == language) return;
    Preferences next = preferences_;
    next.setLanguage(language);
    setPreferences(std::move(next));
    scheduleSave();
}

bool PreferencesModel::polish() const { return preferences_.polish().value_or(true); }

void PreferencesModel::setPolish(bool polish) {
    if (preferences_.polish() == polish) return;
    Preferences next = preferences_;
    next.setPolish(polish);
    setPreferences(std::move(next));
    scheduleSave();
}

// Counts requests and keeps no copies: a save reads preferences_ when it starts, so it carries the
// changes made up to then.
void PreferencesModel::scheduleSave() {
    ++queuedSaves_;
    if (!saveRunning_) startNextSave();
}

// Sends at most one save and returns; the answer calls in here again. Two changes during a save
// leave a count of 2: the next save carries both, and once they are confirmed the second round is
// skipped.
void PreferencesModel::startNextSave() {
    while (queuedSaves_ > 0) {
        if (!hasDocument_) {
            // Nothing goes out before the service's document is here; a failed first read is tried again.
            if (!fetchingDocument_) fetchDocument(client_.fetch());
            // The count stays up, so waiters go on waiting until the read has settled the queue.
            return;
        }
        --queuedSaves_;
        // Kept for the answer, which compares it with preferences_ by content: a setting switched
        // and switched back in the meantime counts as untouched.
        const JSONObject sent = preferences_.config;
        if (sent == confirmed_.config) continue;  // nothing new to send
        saveRunning_ = true;
        const int generation = generation_;
        client_.save(sent).then(this, [this, generation, sent](ControlPlaneResult<Preferences> r) {
            if (generation != generation_) return;
            // Only a document nobody changed since it was sent takes the answer (or the rollback); a newer
            // local change stays and goes out with the next save.
            const bool untouched = preferences_.config == sent;
            if (r) {
                if (untouched) setPreferences(*r);
                setConfirmed(*r);
                setFailedAttempt(std::nullopt);
                setSaveFailed(false);
            } else {
                reportFailedSave(r.error(), sent, untouched);
            }
            // Cleared only after the setters have emitted: a change made by a slot during them is
            // just queued, and the call below sends it.
            saveRunning_ = false;
            startNextSave();
        });
        return;
    }
    finishSave();
}

// Does nothing while a save runs or is queued. The list is emptied before the promises resolve, so
// a waiter that asks again at that moment joins a new list.
void PreferencesModel::finishSave() {
    if (saveRunning_ || queuedSaves_ > 0) return;
    const auto waiters = std::exchange(idleWaiters_, {});
    for (const auto& w : waiters) w.resolve(Done{});
}

Async<Done> PreferencesModel::waitForPendingSave() {
    Async<Done>::Promise p;
    if (!hasPendingSave()) p.resolve(Done{});
    else idleWaiters_.append(p);
    return p.future();
}

// Works without a document too: startNextSave() then reads it first and the attempt is laid over
// it.
void PreferencesModel::retrySave() {
    if (!failedAttempt_) return;
    Preferences next = preferences_;
    next.config = *failedAttempt_;
    setPreferences(std::move(next));
    setSaveFailed(false);
    scheduleSave();
}

void PreferencesModel::discardFailedSave() {
    setSaveFailed(false);
    setFailedAttempt(std::nullopt);
}

// A 409 with a detail shows that detail, while a 500 or an unreadable body ends in the general
// text at the bottom.
QString PreferencesModel::saveFailureText(const ControlPlaneFailure& failure) {
    switch (failure.kind()) {
    case ControlPlaneFailure::Kind::transport:
        if (failure.isTransport(TransportError::Kind::tokenExpired))
            return QStringLiteral("Your session expired. Sign in again to change your settings.");
        return userMessage(*failure.transportError());
    case ControlPlaneFailure::Kind::unknownTool:
    case ControlPlaneFailure::Kind::conflict:
    case ControlPlaneFailure::Kind::unavailable:
    case ControlPlaneFailure::Kind::refused: return failure.errorDescription();  // the service's text, unless blank
    case ControlPlaneFailure::Kind::unexpectedStatus:
    case ControlPlaneFailure::Kind::malformedResponse: break;
    }
    return QStringLiteral("The settings service had a problem. Your change was not saved.");
}

}  // namespace orvelle::services
