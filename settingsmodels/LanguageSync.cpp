/*
 * Carries language settings between two local settings objects and the attached preferences model.
 * A local change calls back into pushLanguageSettings, which compares the current local block with
 * synced_, the local block as it stood at the last exchange, and writes only the differing fields
 * over the stored one. Attaching runs the other way: the stored block is applied locally, with
 * isPulling_ holding back pushes until both objects have their values. Style names are translated
 * to codes on the way out and back to names on the way in.
 */
#include "settingsmodels/LanguageSync.h"

#include "services/PreferencesModel.h"
#include "settingsmodels/SpokenLanguages.h"
#include "settingsmodels/Translation.h"

namespace orvelle::settingsmodels {

LanguageSync::LanguageSync(SpokenLanguages& spoken, Translation& translation, QObject* parent)
    : QObject(parent), spoken_(spoken), translation_(translation) {
    spoken_.setPushLanguageSettings([this] { pushLanguageSettings(); });
    translation_.setPushLanguageSettings([this] { pushLanguageSettings(); });
    translation_.setLanguageStyles([this] { return languagesForDictation().styleCodes; });
}

LanguageSync::~LanguageSync() {
    // The callbacks capture this, and both settings objects are held by reference and can outlive
    // it, so they are taken out here.
    spoken_.setPushLanguageSettings(nullptr);
    translation_.setPushLanguageSettings(nullptr);
    translation_.setLanguageStyles(nullptr);
}

const QList<QPair<QString, QString>>& LanguageSync::styleCodeTable() {
    static const QList<QPair<QString, QString>> table{
        {"Simplified", "simplified"}, {"Traditional", "traditional"}, {"US spelling", "us"},
        {"UK spelling", "uk"},        {"Brazil", "br"},               {"Portugal", "pt"},
        {"Latin America", "latam"},   {"Spain", "es"},
    };
    return table;
}

QMap<QString, QString> LanguageSync::styleCodes(const QMap<QString, QString>& styleNames) {
    QMap<QString, QString> out;
    for (auto it = styleNames.begin(); it != styleNames.end(); ++it) {
        for (const auto& [name, code] : styleCodeTable()) {
            if (name != it.value()) continue;
            out.insert(it.key(), code);
            break;
        }
    }
    return out;
}

QMap<QString, QString> LanguageSync::styleNames(const QMap<QString, QString>& styleCodes) {
    QMap<QString, QString> out;
    for (auto it = styleCodes.begin(); it != styleCodes.end(); ++it) {
        const auto language = SpokenLanguage::find(it.key());
        if (!language) continue;
        for (const auto& [name, code] : styleCodeTable()) {
            // The code alone is not enough: "es" under "pt" matches the "Spain" row, but
            // Portuguese has no such style, so the entry is dropped.
            if (code != it.value() || !language->styles.contains(name)) continue;
            out.insert(it.key(), name);
            break;
        }
    }
    return out;
}

services::Preferences::LanguageSettings LanguageSync::localBlock() const {
    services::Preferences::LanguageSettings block;
    block.languages = spoken_.picked();
    block.styles = styleCodes(spoken_.styles());
    block.translateTargets = translation_.languages();
    block.translateTo = translation_.target();
    block.translateOn = translation_.isOn();
    return block;
}

void LanguageSync::pushLanguageSettings() {
    // In the middle of a pull the spoken languages are new and the translation settings still old;
    // a push then would send that mixture.
    if (isPulling_ || !preferences_) return;
    const services::Preferences::LanguageSettings local = localBlock();
    services::Preferences::LanguageSettings block = local;
    // Only what changed here since the last pull or push is written over the service's block: a value
    // this machine cannot show (a code or style it does not know) stays as the service has it.
    if (const auto stored = preferences_->languageSettings(); stored && synced_) {
        block = *stored;
        if (local.languages != synced_->languages) block.languages = local.languages;
        if (local.styles != synced_->styles) block.styles = local.styles;
        if (local.translateTargets != synced_->translateTargets) block.translateTargets = local.translateTargets;
        if (local.translateTo != synced_->translateTo) block.translateTo = local.translateTo;
        if (local.translateOn != synced_->translateOn) block.translateOn = local.translateOn;
    }
    // The local block is remembered, not the merged one. The merged one may hold a code unknown
    // here, which would look like a local change at the next push.
    synced_ = local;
    preferences_->setLanguageSettings(block);
}

void LanguageSync::attachLanguageSync(services::PreferencesModel& preferences) {
    preferences_ = &preferences;
    // With no baseline from an earlier account, the push below sends the whole local block.
    synced_.reset();
    const auto block = preferences.languageSettings();
    if (!block) {
        spoken_.seedFromSystemLanguages();
        pushLanguageSettings();
        return;
    }
    isPulling_ = true;
    spoken_.syncApply(block->languages, styleNames(block->styles));
    translation_.syncApply(block->translateTargets, block->translateTo, block->translateOn);
    isPulling_ = false;
    // Read back after applying, since the local settings may drop values: a pulled "de", "xx",
    // "pt" becomes "de", "pt". Keeping the pulled block as the baseline would make the next push
    // overwrite the languages and lose "xx".
    synced_ = localBlock();
}

void LanguageSync::detachLanguageSync() {
    preferences_.clear();
    synced_.reset();
}

LanguageSync::DictationLanguages LanguageSync::languagesForDictation() const {
    return {spoken_.picked(), styleCodes(spoken_.styles())};
}

}  // namespace orvelle::settingsmodels
