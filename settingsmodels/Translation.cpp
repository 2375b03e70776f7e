/*
 * Keeps the translation settings and derives from them what the strip shows. The constructor loads
 * languages, target and switch from the user defaults; afterwards each persisted setter updates
 * its member, writes the key, pushes through the installed callback and signals last. The chip,
 * list and status texts are computed on each call from those members, the mode flag and the work
 * under way, so they are not cached. User picks, synced values and list toggles all end in the
 * same setters.
 */
#include "settingsmodels/Translation.h"

#include "core/UserDefaults.h"

namespace orvelle::settingsmodels {

namespace {

// Order and repeats are kept and an unknown code is dropped: with "xx" unknown, {"xx", "fr"}
// becomes {"fr"}. The result may be empty, which each caller has to handle.
QStringList knownTargets(const QStringList& codes) {
    QStringList out;
    for (const QString& code : codes)
        if (TranslationLanguage::find(code)) out.append(code);
    return out;
}

const QString arrow = QStringLiteral("\u2192 ");
const QString translate = QStringLiteral("Translate");

QString translatingTo(const QString& name) { return QStringLiteral("Translating to ") + name + QStringLiteral("\u2026"); }
QString translatedTo(const QString& name) { return QStringLiteral("Translated to ") + name; }

}  // namespace

Translation::Translation(UserDefaults& defaults, Clock& clock, SelectionReader& reader, SelectionTypist& typist,
                               QObject* parent)
    : QObject(parent), defaults_(defaults), clock_(clock), reader_(reader), typist_(typist) {
    // Reading never writes back: a stored value of the wrong type stays until the user changes it.
    languages_ = knownTargets(defaults_.stringList(targetsKey).value_or(QStringList{QStringLiteral("en")}));
    if (languages_.isEmpty()) languages_ = {QStringLiteral("en")};
    target_ = defaults_.string(targetKey).value_or(QStringLiteral("en"));
    if (!TranslationLanguage::find(target_)) target_ = QStringLiteral("en");
    isOn_ = defaults_.optionalBoolean(isOnKey).value_or(false);
}

// Run is an incomplete type here; that works because the shared_ptr took its deleter where the run
// was made.
Translation::~Translation() = default;

// The codes are stored as given: the upper limit and keeping at least one language are up to the
// callers, as in syncApply and toggle. The push follows the write, so a callback that reads the
// members or the defaults finds the new values.
void Translation::setLanguages(const QStringList& codes) {
    const bool changed = codes != languages_;
    languages_ = codes;
    defaults_.setStringList(targetsKey, codes);
    pushLanguageSettings();
    if (changed) emit languagesChanged();
}

void Translation::setTarget(const QString& code) {
    const bool changed = code != target_;
    target_ = code;
    defaults_.setString(targetKey, code);
    pushLanguageSettings();
    if (changed) emit targetChanged();
}

void Translation::setOn(bool on) {
    const bool changed = on != isOn_;
    isOn_ = on;
    defaults_.setBoolean(isOnKey, on);
    pushLanguageSettings();
    if (changed) emit isOnChanged();
}

// Session state, unlike the settings above: nothing is written or pushed, and setting the same
// value again returns early without a signal.
void Translation::setListOpen(bool open) {
    if (open == isListOpen_) return;
    isListOpen_ = open;
    emit isListOpenChanged();
}

void Translation::setLive(std::optional<TranslationLanguage> language) {
    if (language == live_) return;
    live_ = std::move(language);
    emit liveChanged();
}

void Translation::setLanded(std::optional<TranslationLanguage> language) {
    if (language == landed_) return;
    landed_ = std::move(language);
    emit landedChanged();
}

void Translation::setForSelection(bool value) {
    if (value == forSelection_) return;
    forSelection_ = value;
    // The list differs between the modes by its "None" row, so an open one is closed before
    // observers hear of the change.
    setListOpen(false);
    emit forSelectionChanged();
}

void Translation::setSelectionWork(std::optional<SelectionWork> work) {
    if (work == selectionWork_) return;
    selectionWork_ = std::move(work);
    emit selectionWorkChanged();
}

void Translation::setWantsPicker(bool value) {
    if (value == wantsPicker_) return;
    wantsPicker_ = value;
    emit wantsPickerChanged();
}

QList<TranslationLanguage> Translation::targetEntries() const {
    QList<TranslationLanguage> out;
    for (const QString& code : languages_)
        if (auto language = TranslationLanguage::find(code)) out.append(*language);
    return out;
}

QList<Translation::TargetPair> Translation::targetPairs() const {
    QList<TargetPair> out;
    for (const auto& language : targetEntries()) out.append({language.id, language.name});
    return out;
}

QList<Translation::ListItem> Translation::listItems() const {
    QList<ListItem> out;
    // No "None" row for a selection, since pick ignores an empty code in that mode.
    if (!forSelection_) out.append({std::nullopt, QStringLiteral("None")});
    for (const auto& pair : targetPairs()) out.append({pair.id, pair.name});
    return out;
}

std::optional<TranslationChip> Translation::chip() const {
    const auto current = TranslationLanguage::find(target_);
    if (!current) return std::nullopt;
    TranslationChip chip;
    for (const auto& language : targetEntries()) chip.texts.append(arrow + language.name);
    chip.texts.append(translate);
    if (isOn_ && !forSelection_) {
        chip.text = arrow + current->name;
        chip.isOn = true;
    } else {
        chip.text = translate;
    }
    return chip;
}

std::optional<QString> Translation::activeTarget() const {
    if (isOn_ && !forSelection_) return target_;
    return std::nullopt;
}

std::optional<QString> Translation::liveTagText() const {
    if (live_) return QStringLiteral("Translation in ") + live_->name;
    return std::nullopt;
}

std::optional<QString> Translation::waitingText() const {
    // Selection work wins over the live language. language() holds a value here, because only a
    // failed work is made without one.
    if (selectionWork_ && selectionWork_->kind() == SelectionWork::Kind::translating)
        return translatingTo(selectionWork_->language()->name);
    if (live_) return translatingTo(live_->name);
    return std::nullopt;
}

std::optional<QString> Translation::landedText() const {
    if (selectionWork_) {
        switch (selectionWork_->kind()) {
        case SelectionWork::Kind::landed: return translatedTo(selectionWork_->language()->name);
        case SelectionWork::Kind::failed: return failedText;
        case SelectionWork::Kind::copied: return copiedText;
        case SelectionWork::Kind::translating: break;
        }
    }
    if (landed_) return translatedTo(landed_->name);
    return std::nullopt;
}

QStringList Translation::selectionStatusText() const {
    QStringList out;
    for (const auto& language : targetEntries()) out << translatingTo(language.name) << translatedTo(language.name);
    out << copiedText << failedText;
    return out;
}

QString Translation::summary() const { return summaryOf(languages_); }

// Outside selection mode a code sets the target and switches translation on, while none switches
// it off and keeps the target. The target goes first, so whoever hears isOnChanged already reads
// the new one.
void Translation::pick(const std::optional<QString>& code) {
    if (forSelection_) {
        if (code) translateSelection(*code);
        return;
    }
    if (code) setTarget(*code);
    setOn(code.has_value());
}

void Translation::openPicker() {
    setListOpen(false);
    setWantsPicker(true);
    // The counter makes every request signal, even when wantsPicker_ is already true and its
    // setter stays silent.
    ++pickerRequest_;
    emit pickerRequestChanged();
    if (onOpenPicker) onOpenPicker();
}

void Translation::targetForDictation(bool isOptimise) {
    setLanded(std::nullopt);
    setListOpen(false);
    if (!isOptimise && defaults_.boolean(onboardingCompleteKey) && isOn_) setLive(TranslationLanguage::find(target_));
    else setLive(std::nullopt);
}

// Each setter is called only on a difference, because it would otherwise write and push again what
// just came in. With languages {"en"}, an incoming {"de"} with target "fr" and on gives languages
// {"de"}, target "de" and off.
void Translation::syncApply(const QStringList& targets, const QString& target, bool isOn) {
    QStringList kept = knownTargets(targets);
    if (kept.size() > maximum) kept = kept.first(maximum);
    if (!kept.isEmpty() && kept != languages_) setLanguages(kept);
    // The list is never empty here unless a caller assigned an empty one; "en" then stands in.
    const QString nextTarget = languages_.contains(target) ? target : languages_.value(0, QStringLiteral("en"));
    if (nextTarget != target_) setTarget(nextTarget);
    // Tests the incoming target, not its replacement, so translation is not switched on for a
    // language that was not asked for.
    const bool nextOn = isOn && languages_.contains(target);
    if (nextOn != isOn_) setOn(nextOn);
}

QList<SpokenLanguage> Translation::chosen() const { return entriesOf(languages_); }

bool Translation::canToggle(const QString& code) const { return canToggleIn(languages_, code); }

void Translation::toggle(const QString& code) {
    if (!languages_.contains(code)) {
        if (languages_.size() < maximum) setLanguages(languages_ + QStringList{code});
        return;
    }
    if (languages_.size() < 2) return;
    QStringList next = languages_;
    next.removeAt(next.indexOf(code));
    setLanguages(next);
    // Removing the current target, such as "fr" from {"en", "fr"}, switches translation off and
    // makes "en" the target. The size check above guarantees that first() has an element.
    if (target_ == code) {
        setOn(false);
        setTarget(languages_.first());
    }
}

}  // namespace orvelle::settingsmodels
