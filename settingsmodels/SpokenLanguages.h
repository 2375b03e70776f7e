#pragma once

#include "core/Clock.h"
#include "settingsmodels/LanguageList.h"
#include "settingsmodels/LanguagesTourStep.h"
#include "settingsmodels/SpokenLanguage.h"

#include <QMap>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace orvelle { class UserDefaults; }
namespace orvelle::settingsmodels {


// Which languages the user speaks (up to five codes, in the user's order), the writing style chosen for
// some of them, the first-run and tour flags, and the short-lived notice about a heard language. One
// instance lives for the whole process on the main thread; the durable part lives in the user defaults.
class SpokenLanguages final : public QObject, public LanguageList {
    Q_OBJECT
public:
    static inline const QString spokenKey = QStringLiteral("languages.prototype.spoken");
    static inline const QString stylesKey = QStringLiteral("languages.prototype.styles");
    static inline const QString askedKey = QStringLiteral("languages.prototype.asked");
    static inline const QString touredKey = QStringLiteral("languages.prototype.toured");
    static inline const QString offeredKey = QStringLiteral("languages.prototype.offered");
    static constexpr auto tourEndDelay = std::chrono::milliseconds(300);

    // `preferredLanguages` gives the desktop's preferred locale identifiers, for seeding.
    SpokenLanguages(UserDefaults& defaults, Clock& clock,
                       std::function<QStringList()> preferredLanguages = preferredLocaleIdentifiers,
                       QObject* parent = nullptr);

    // Persisted fields: every assignment writes its key (and the first two push), observers hear only of
    // real changes.
    const QStringList& picked() const { return picked_; }
    void setPicked(const QStringList& codes);
    const QMap<QString, QString>& styles() const { return styles_; }  // code -> style name
    void setStyles(const QMap<QString, QString>& styles);
    bool hasAsked() const { return hasAsked_; }
    void setHasAsked(bool value);
    bool hasToured() const { return hasToured_; }
    void setHasToured(bool value);
    const QStringList& offered() const { return offered_; }
    void setOffered(const QStringList& codes);

    // In memory only.
    std::optional<LanguagesTourStep> tour() const { return tour_; }
    void setTour(std::optional<LanguagesTourStep> step);
    bool isTourShown() const { return isTourShown_; }
    void setTourShown(bool shown);
    const std::optional<SpokenLanguage>& suggestion() const { return suggestion_; }
    void setSuggestion(std::optional<SpokenLanguage> language);
    const std::optional<SpokenLanguage>& justAdded() const { return justAdded_; }
    void setJustAdded(std::optional<SpokenLanguage> language);
    void setWaiting(std::optional<SpokenLanguage> language);
    int pickerRequest() const { return pickerRequest_; }

    // LanguageList over `picked`.
    QList<SpokenLanguage> chosen() const override;
    bool isChosen(const QString& code) const override { return picked_.contains(code); }
    bool canToggle(const QString& code) const override;
    void toggle(const QString& code) override;
    std::optional<SpokenLanguage> waiting() const override { return waiting_; }

    QString summary() const;
    bool hasNotice() const { return suggestion_ || justAdded_; }
    std::optional<QString> noticeActionTitle() const;
    void openPickerForSuggestion();
    // A language the service heard in a dictation: added when there is room, otherwise suggested; each
    // language is offered once unless forced.
    void offer(const QString& code, bool force);
    // Fills `picked` from the desktop's languages while the first-run question is unanswered.
    void seedFromSystemLanguages();
    // The service's settings, applied by the language sync while it holds pushes back.
    void syncApply(const QStringList& languages, const QMap<QString, QString>& styleNames);

    void completeLanguagesStep();
    void revealTour();
    void endTour();

    // Called after `picked` or `styles` is assigned; the language sync installs it.
    void setPushLanguageSettings(std::function<void()> push) { push_ = std::move(push); }

    std::function<void(const QString&)> onNotice;
    std::function<void()> onNoticeDone;
    std::function<void()> onOpenPicker;

signals:
    void pickedChanged();
    void stylesChanged();
    void hasAskedChanged();
    void hasTouredChanged();
    void offeredChanged();
    void tourChanged();
    void tourShownChanged();
    void suggestionChanged();
    void justAddedChanged();
    void waitingChanged();
    void pickerRequestChanged();

private:
    void pushLanguageSettings() {
        if (push_) push_();
    }

    UserDefaults& defaults_;
    Clock& clock_;
    std::function<QStringList()> preferredLanguages_;
    std::function<void()> push_;

    QStringList picked_;
    QMap<QString, QString> styles_;
    bool hasAsked_ = false;
    bool hasToured_ = false;
    std::optional<LanguagesTourStep> tour_;
    bool isTourShown_ = false;
    std::optional<SpokenLanguage> suggestion_;
    std::optional<SpokenLanguage> justAdded_;
    std::optional<SpokenLanguage> waiting_;
    QStringList offered_;
    int pickerRequest_ = 0;

    TimerHandle reveal_;
    std::vector<TimerHandle> tourEnds_;
};

}  // namespace orvelle::settingsmodels
