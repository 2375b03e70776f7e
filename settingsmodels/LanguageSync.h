#pragma once

#include "services/Preferences.h"
#include "services/PreferencesModel.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QStringList>

#include <optional>

namespace orvelle::services { class PreferencesModel; }
namespace orvelle::settingsmodels {

class SpokenLanguages;
class Translation;

// Keeps the local language settings and the language block of the signed-in user's preferences in step:
// every local change is pushed into the attached preferences model (which saves it); attaching pulls the
// service's block into the local settings, or sends the local settings up for an account without one.
// Lives on the main thread; installs itself as the push of both settings objects while it lives.
class LanguageSync final : public QObject {
    Q_OBJECT
public:
    // The languages and style codes one dictation starts with.
    struct DictationLanguages {
        QStringList languages;
        QMap<QString, QString> styleCodes;  // language code -> service style code
        friend bool operator==(const DictationLanguages&, const DictationLanguages&) = default;
    };

    LanguageSync(SpokenLanguages& spoken, Translation& translation, QObject* parent = nullptr);
    ~LanguageSync() override;

    // After sign-in, once the preferences are loaded.
    void attachLanguageSync(services::PreferencesModel& preferences);
    // At sign-out: later local changes stay on this machine and never reach the previous account.
    void detachLanguageSync();
    void pushLanguageSettings();
    DictationLanguages languagesForDictation() const;

    services::PreferencesModel* preferences() const { return preferences_.data(); }
    bool isPulling() const { return isPulling_; }

    // Style names as the pickers show them, and the codes the service uses for them.
    static const QList<QPair<QString, QString>>& styleCodeTable();
    // Names to codes; names without a row are left out.
    static QMap<QString, QString> styleCodes(const QMap<QString, QString>& styleNames);
    // Codes back to names, told apart by the language's own styles ("pt" is "Portugal" for "pt" only).
    static QMap<QString, QString> styleNames(const QMap<QString, QString>& styleCodes);

private:
    services::Preferences::LanguageSettings localBlock() const;

    SpokenLanguages& spoken_;
    Translation& translation_;
    QPointer<services::PreferencesModel> preferences_;
    std::optional<services::Preferences::LanguageSettings> synced_;  // the local block as of the last pull or push
    bool isPulling_ = false;
};

}  // namespace orvelle::settingsmodels
