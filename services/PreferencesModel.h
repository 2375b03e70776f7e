#pragma once

#include "services/PersonaClient.h"
#include "services/PreferencesClient.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>

#include <optional>

namespace orvelle::services {

// The user's preferences and writing tones as the screens see them. Changes show at once and are saved
// in order, one at a time; a failed save puts the last confirmed document back and raises a flag.
// A change made while a save is in flight is kept and sent by the next save. A save always starts from
// the document the service sent: none goes out before it has been read, and a change made before that
// is laid over it entry by entry once it arrives.
class PreferencesModel : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum class Kind { idle, loading, loaded, unavailable };
        Kind kind = Kind::idle;
        QList<Persona::Tone> tones;  // loaded, in display order

        static Phase idle() { return {}; }
        static Phase loading() { return {Kind::loading, {}}; }
        static Phase loaded(QList<Persona::Tone> t) { return {Kind::loaded, std::move(t)}; }
        static Phase unavailable() { return {Kind::unavailable, {}}; }
        friend bool operator==(const Phase&, const Phase&) = default;
    };

    explicit PreferencesModel(const ControlPlaneTransport& transport, QObject* parent = nullptr);
    ~PreferencesModel() override;

    const Phase& phase() const { return phase_; }
    const std::optional<Persona>& persona() const { return persona_; }
    const Preferences& preferences() const { return preferences_; }
    const Preferences& confirmed() const { return confirmed_; }
    bool saveFailed() const { return saveFailed_; }
    const QString& saveFailureMessage() const { return saveFailureMessage_; }
    const std::optional<JSONObject>& failedAttempt() const { return failedAttempt_; }
    // The service's document has been read for this account.
    bool hasDocument() const { return hasDocument_; }

    // Reads the tones and the document while nothing was loaded, and the document again while it could
    // not be read.
    void load();
    void reload();
    // Empties the model for the next account: idle, empty documents, no failure, queued saves dropped and
    // an answer still on its way ignored.
    void reset();

    QList<Persona::Tone> tones() const;
    bool hasTones() const;
    std::optional<Persona::Tone> selectedTone() const;
    QString toneLabel() const;
    bool isSelected(const QString& toneName) const;
    void selectTone(const Persona::Tone& tone);

    std::optional<Preferences::LanguageSettings> languageSettings() const { return preferences_.languageSettings(); }
    void setLanguageSettings(const Preferences::LanguageSettings& settings);
    QString language() const;
    void setLanguage(const QString& language);
    bool polish() const;
    void setPolish(bool polish);

    void scheduleSave();
    void retrySave();
    void dismissSaveFailure() { setSaveFailed(false); }
    void discardFailedSave();
    // Resolves when no save is queued or running.
    Async<Done> waitForPendingSave();
    bool hasPendingSave() const { return saveRunning_ || queuedSaves_ > 0; }

    // The order of the tone list: preset tones by name for people (stable), then the others as sent.
    static QList<Persona::Tone> ordered(const QList<Persona::Tone>& tones);
    static QString saveFailureText(const ControlPlaneFailure& failure);

signals:
    void phaseChanged();
    void personaChanged();
    void preferencesChanged();
    void confirmedChanged();
    void saveFailedChanged();
    void saveFailureMessageChanged();
    void failedAttemptChanged();
    void documentArrived();  // hasDocument became true

private:
    void setPhase(Phase p);
    void setPersona(std::optional<Persona> p);
    void setPreferences(Preferences p);
    void setConfirmed(Preferences p);
    void setSaveFailed(bool f);
    void setSaveFailureMessage(QString m);
    void setFailedAttempt(std::optional<JSONObject> a);
    void startNextSave();
    void finishSave();
    void fetchDocument(Async<ControlPlaneResult<Preferences>> fetch);
    void adoptDocument(const Preferences& document);
    void failQueuedSaves(const ControlPlaneFailure& failure);
    void reportFailedSave(const ControlPlaneFailure& failure, JSONObject attempted, bool withdraw);

    Phase phase_;
    std::optional<Persona> persona_;
    Preferences preferences_;
    Preferences confirmed_;
    bool saveFailed_ = false;
    QString saveFailureMessage_;
    std::optional<JSONObject> failedAttempt_;
    PersonaClient personaClient_;
    PreferencesClient client_;

    int generation_ = 0;  // moves on reset: answers of before are dropped
    bool hasDocument_ = false;
    bool fetchingDocument_ = false;
    bool saveRunning_ = false;
    int queuedSaves_ = 0;
    QList<Async<Done>::Promise> idleWaiters_;
};

}  // namespace orvelle::services
