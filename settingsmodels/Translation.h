#pragma once

#include "core/Async.h"
#include "core/Clock.h"
#include "settingsmodels/LanguageList.h"
#include "settingsmodels/TranslationChip.h"
#include "settingsmodels/TranslationLanguage.h"

#include <QMap>
#include <QObject>
#include <QStringList>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace orvelle { class UserDefaults; }
namespace orvelle::settingsmodels {

class FocusMark;
class SelectionReader;
class SelectionTypist;

// The user's translation settings (target languages, current target, on/off) and the translation state
// the notch strip shows: the chip, the target list, status lines and one selection translation. One
// instance lives for the whole process on the main thread; the settings live in the user defaults.
class Translation final : public QObject, public LanguageList {
    Q_OBJECT
public:
    static inline const QString targetsKey = QStringLiteral("translation.prototype.targets");
    static inline const QString targetKey = QStringLiteral("translation.prototype.targetLanguage");
    static inline const QString isOnKey = QStringLiteral("translation.prototype.isOn");
    static inline const QString onboardingCompleteKey = QStringLiteral("mac.onboarding.complete");
    // How long an outcome of a selection translation stays on the strip.
    static constexpr auto outcomeDuration = std::chrono::milliseconds(1400);
    // The gateway's own limits (10 s to connect, 20 s for the answer) end a request first; this only
    // keeps a translator that never answers from holding the strip for good.
    static constexpr auto translatorTimeout = std::chrono::seconds(35);

    // The state of one selection translation.
    class SelectionWork {
    public:
        // `copied`: the focus moved while translating, so the translation went to the clipboard.
        enum class Kind { translating, landed, failed, copied };
        static SelectionWork translating(TranslationLanguage l) { return {Kind::translating, std::move(l)}; }
        static SelectionWork landed(TranslationLanguage l) { return {Kind::landed, std::move(l)}; }
        static SelectionWork failed() { return {Kind::failed, std::nullopt}; }
        static SelectionWork copied(TranslationLanguage l) { return {Kind::copied, std::move(l)}; }
        Kind kind() const { return kind_; }
        const std::optional<TranslationLanguage>& language() const { return language_; }
        friend bool operator==(const SelectionWork&, const SelectionWork&) = default;

    private:
        SelectionWork(Kind k, std::optional<TranslationLanguage> l) : kind_(k), language_(std::move(l)) {}
        Kind kind_;
        std::optional<TranslationLanguage> language_;
    };

    struct TargetPair {
        QString id;
        QString name;
        friend bool operator==(const TargetPair&, const TargetPair&) = default;
    };
    struct ListItem {
        std::optional<QString> id;  // none for the "None" row
        QString name;
        friend bool operator==(const ListItem&, const ListItem&) = default;
    };

    // The translated text, or the failure's description. Arguments: the text, the target code and the
    // language styles (language code to service style code).
    using TranslationResult = std::expected<QString, QString>;
    using Translator = std::function<Async<TranslationResult>(const QString& text, const QString& target,
                                                              const QMap<QString, QString>& styles)>;

    static inline const QString failedText = QStringLiteral("Couldn\u2019t translate the selected text");
    static inline const QString copiedText = QStringLiteral("Translation copied. Press Ctrl + V to paste.");

    // `reader` and `typist` reach the focused application: the selection is read and the answer typed there.
    Translation(UserDefaults& defaults, Clock& clock, SelectionReader& reader, SelectionTypist& typist,
                   QObject* parent = nullptr);
    ~Translation() override;

    // Persisted: every assignment writes its key and pushes; observers hear only of real changes.
    const QStringList& languages() const { return languages_; }
    void setLanguages(const QStringList& codes);
    const QString& target() const { return target_; }
    void setTarget(const QString& code);
    bool isOn() const { return isOn_; }
    void setOn(bool on);

    bool isListOpen() const { return isListOpen_; }
    void setListOpen(bool open);
    const std::optional<TranslationLanguage>& live() const { return live_; }
    void setLive(std::optional<TranslationLanguage> language);
    const std::optional<TranslationLanguage>& landed() const { return landed_; }
    void setLanded(std::optional<TranslationLanguage> language);
    bool forSelection() const { return forSelection_; }
    void setForSelection(bool value);
    const std::optional<SelectionWork>& selectionWork() const { return selectionWork_; }
    void setSelectionWork(std::optional<SelectionWork> work);
    int pickerRequest() const { return pickerRequest_; }
    bool wantsPicker() const { return wantsPicker_; }
    void setWantsPicker(bool value);

    QList<TranslationLanguage> targetEntries() const;
    QList<TargetPair> targetPairs() const;
    QList<ListItem> listItems() const;
    std::optional<TranslationChip> chip() const;
    std::optional<QString> activeTarget() const;
    std::optional<QString> liveTagText() const;
    std::optional<QString> waitingText() const;
    std::optional<QString> landedText() const;
    QStringList selectionStatusText() const;
    QString summary() const;

    void pick(const std::optional<QString>& code);
    void openPicker();
    void targetForDictation(bool isOptimise);
    void syncApply(const QStringList& targets, const QString& target, bool isOn);

    // LanguageList over `languages`.
    QList<SpokenLanguage> chosen() const override;
    bool isChosen(const QString& code) const override { return languages_.contains(code); }
    bool canToggle(const QString& code) const override;
    void toggle(const QString& code) override;
    std::optional<SpokenLanguage> waiting() const override { return std::nullopt; }

    // Reads the selection, has it translated and types the answer over it; the outcome shows in
    // `selectionWork` for 1.4 s. Ignored while another one runs or shows, and for an unknown code.
    void translateSelection(const QString& code);
    void showSelectionOutcome(const SelectionWork& outcome);

    // Installed by the language sync.
    void setPushLanguageSettings(std::function<void()> push) { push_ = std::move(push); }
    void setLanguageStyles(std::function<QMap<QString, QString>()> styles) { languageStyles_ = std::move(styles); }

    Translator translator;
    std::function<void()> onSelectionUsed;
    std::function<void()> onOpenPicker;

signals:
    void languagesChanged();
    void targetChanged();
    void isOnChanged();
    void isListOpenChanged();
    void liveChanged();
    void landedChanged();
    void forSelectionChanged();
    void selectionWorkChanged();
    void pickerRequestChanged();
    void wantsPickerChanged();

private:
    struct Run;
    void pushLanguageSettings() {
        if (push_) push_();
    }
    void translateText(const std::shared_ptr<Run>& run, const QString& text);
    void deliver(const std::shared_ptr<Run>& run, const QString& answer);
    void finish(const std::shared_ptr<Run>& run, const SelectionWork& outcome);

    UserDefaults& defaults_;
    Clock& clock_;
    std::function<void()> push_;
    std::function<QMap<QString, QString>()> languageStyles_;
    SelectionReader& reader_;
    SelectionTypist& typist_;

    QStringList languages_;
    QString target_;
    bool isOn_ = false;
    bool isListOpen_ = false;
    std::optional<TranslationLanguage> live_;
    std::optional<TranslationLanguage> landed_;
    bool forSelection_ = false;
    std::optional<SelectionWork> selectionWork_;
    int pickerRequest_ = 0;
    bool wantsPicker_ = false;

    std::shared_ptr<Run> run_;
    TimerHandle outcomeTimer_;
};

}  // namespace orvelle::settingsmodels
