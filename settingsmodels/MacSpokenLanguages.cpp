/*
 * Holds the user's spoken languages, their styles and the progress of the languages tour, and
 * announces changes to each. Picks, styles, the asked and toured flags and the offered codes are
 * loaded once in the constructor and written through by their setters; the tour step, suggestion
 * and notices live only in memory. Toggling, offering, seeding and syncing all end in setPicked(),
 * so storage, the language settings and listeners are updated in one place.
 */
#include "settingsmodels/MacSpokenLanguages.h"

#include "core/UserDefaults.h"

namespace orvelle {

namespace {

// Keeps the order and any duplicates; only codes without a catalogue entry are dropped.
QStringList knownCodes(const QStringList& codes) {
    QStringList out;
    for (const QString& code : codes)
        if (MacSpokenLanguage::find(code)) out.append(code);
    return out;
}

// A dictionary of text values, or none when any value is of another type.
std::optional<QMap<QString, QString>> textMap(const std::optional<QVariantMap>& stored) {
    // Nothing stored and a value of the wrong type both come back as none, so the caller needs
    // just one fallback.
    if (!stored) return std::nullopt;
    QMap<QString, QString> out;
    for (auto it = stored->begin(); it != stored->end(); ++it) {
        if (it.value().typeId() != QMetaType::QString) return std::nullopt;
        out.insert(it.key(), it.value().toString());
    }
    return out;
}

QVariantMap variantMap(const QMap<QString, QString>& map) {
    QVariantMap out;
    for (auto it = map.begin(); it != map.end(); ++it) out.insert(it.key(), it.value());
    return out;
}

}  // namespace

MacSpokenLanguages::MacSpokenLanguages(UserDefaults& defaults, Clock& clock,
                                       std::function<QStringList()> preferredLanguages, QObject* parent)
    : QObject(parent), defaults_(defaults), clock_(clock), preferredLanguages_(std::move(preferredLanguages)) {
    // Reading never writes back: a value of the wrong type stays as stored until the user changes it.
    picked_ = knownCodes(defaults_.stringList(spokenKey).value_or(QStringList{QStringLiteral("en")}));
    // The fallback above covers only a missing list. One that is stored but empty, or holds
    // nothing but unknown codes, is caught here, so the picks start with at least one language.
    if (picked_.isEmpty()) picked_ = {QStringLiteral("en")};
    styles_ = textMap(defaults_.dictionary(stylesKey)).value_or(QMap<QString, QString>{});
    hasAsked_ = defaults_.optionalBoolean(askedKey).value_or(false);
    hasToured_ = defaults_.optionalBoolean(touredKey).value_or(false);
    offered_ = defaults_.stringList(offeredKey).value_or(QStringList{});
}

// The codes are taken as given: callers check them against the catalogue and the maximum. Storing
// and pushing happen even when nothing changed, while the signal needs a real difference. It comes
// last, so a listener that reads back finds the new value both here and in storage.
void MacSpokenLanguages::setPicked(const QStringList& codes) {
    const bool changed = codes != picked_;
    picked_ = codes;
    defaults_.setStringList(spokenKey, codes);
    pushLanguageSettings();
    if (changed) emit pickedChanged();
}

void MacSpokenLanguages::setStyles(const QMap<QString, QString>& styles) {
    const bool changed = styles != styles_;
    styles_ = styles;
    defaults_.setDictionary(stylesKey, variantMap(styles));
    pushLanguageSettings();
    if (changed) emit stylesChanged();
}

void MacSpokenLanguages::setHasAsked(bool value) {
    const bool changed = value != hasAsked_;
    hasAsked_ = value;
    defaults_.setBoolean(askedKey, value);
    if (changed) emit hasAskedChanged();
}

void MacSpokenLanguages::setHasToured(bool value) {
    const bool changed = value != hasToured_;
    hasToured_ = value;
    defaults_.setBoolean(touredKey, value);
    if (changed) emit hasTouredChanged();
}

void MacSpokenLanguages::setOffered(const QStringList& codes) {
    const bool changed = codes != offered_;
    offered_ = codes;
    defaults_.setStringList(offeredKey, codes);
    if (changed) emit offeredChanged();
}

// Unlike the stored settings, an equal value returns at once, as there is nothing to write.
void MacSpokenLanguages::setTour(std::optional<MacLanguagesTourStep> step) {
    if (step == tour_) return;
    tour_ = step;
    emit tourChanged();
}

void MacSpokenLanguages::setTourShown(bool shown) {
    if (shown == isTourShown_) return;
    isTourShown_ = shown;
    emit tourShownChanged();
}

void MacSpokenLanguages::setSuggestion(std::optional<MacSpokenLanguage> language) {
    if (language == suggestion_) return;
    suggestion_ = std::move(language);
    emit suggestionChanged();
}

void MacSpokenLanguages::setJustAdded(std::optional<MacSpokenLanguage> language) {
    if (language == justAdded_) return;
    justAdded_ = std::move(language);
    emit justAddedChanged();
}

void MacSpokenLanguages::setWaiting(std::optional<MacSpokenLanguage> language) {
    if (language == waiting_) return;
    waiting_ = std::move(language);
    emit waitingChanged();
}

QList<MacSpokenLanguage> MacSpokenLanguages::chosen() const { return entriesOf(picked_); }

bool MacSpokenLanguages::canToggle(const QString& code) const { return canToggleIn(picked_, code); }

void MacSpokenLanguages::toggle(const QString& code) {
    if (!canToggle(code)) return;
    QStringList next = picked_;
    // Removal keeps the order of the others, and a new language goes to the end.
    if (next.contains(code)) next.removeAt(next.indexOf(code));
    else next.append(code);
    setPicked(next);
}

QString MacSpokenLanguages::summary() const { return summaryOf(picked_); }

std::optional<QString> MacSpokenLanguages::noticeActionTitle() const {
    if (suggestion_) return QStringLiteral("Add");
    return std::nullopt;
}

void MacSpokenLanguages::openPickerForSuggestion() {
    if (!suggestion_) return;
    // Copied first, because the next line clears the suggestion. The language then moves to
    // waiting before the request is signalled, so whoever opens the picker already finds it there.
    const auto language = suggestion_;
    setSuggestion(std::nullopt);
    setWaiting(language);
    if (onNoticeDone) onNoticeDone();
    // A counter rather than a flag, so a second request is a change too and reaches the listeners.
    ++pickerRequest_;
    emit pickerRequestChanged();
    if (onOpenPicker) onOpenPicker();
}

// Handles a language that was heard but is not picked. With room left it is added at once; with
// the list full it becomes a suggestion for the user to accept. `force` lifts only the rule
// against offering twice: an unknown or already picked code is still ignored.
void MacSpokenLanguages::offer(const QString& code, bool force) {
    const auto entry = MacSpokenLanguage::find(code);
    if (!entry) return;
    if (picked_.contains(code)) return;
    if (!force && offered_.contains(code)) return;
    // Remembered before the outcome is known, so an added language that the user later removes is
    // not offered again unless forced. The check keeps a forced offer from storing the code twice.
    if (!offered_.contains(code)) setOffered(offered_ + QStringList{code});
    QString ending;
    if (picked_.size() < maximum) {
        // Each branch clears the other's value, so a notice is about either an added language or a
        // suggested one. This also decides noticeActionTitle(): "Add" appears only for a
        // suggestion.
        setSuggestion(std::nullopt);
        setPicked(picked_ + QStringList{entry->id});
        setJustAdded(entry);
        ending = QStringLiteral(". We've added it to your languages");
    } else {
        setJustAdded(std::nullopt);
        setSuggestion(entry);
        ending = QStringLiteral(". Add it to your languages?");
    }
    // Sent last, so a handler that asks for the action title gets the answer for this offer.
    if (onNotice) onNotice(QStringLiteral("Sounded like ") + entry->name + ending);
}

void MacSpokenLanguages::seedFromSystemLanguages() {
    // Once the user has answered, the system's languages no longer replace the picks.
    if (hasAsked_) return;
    QStringList codes;
    for (const auto& language : systemLanguages(preferredLanguages_ ? preferredLanguages_() : QStringList{})) {
        if (codes.size() == maximum) break;
        codes.append(language.id);
    }
    // setPicked() would store an empty list as it is, so English stands in when the system names
    // no usable language.
    if (codes.isEmpty()) codes = {QStringLiteral("en")};
    setPicked(codes);
}

// Takes over values from a sync. A list without a known code leaves the picks alone, whereas the
// styles are replaced as a whole, even by an empty map. The comparisons skip setters that would
// store and push equal values again.
void MacSpokenLanguages::syncApply(const QStringList& languages, const QMap<QString, QString>& styleNames) {
    const QStringList known = knownCodes(languages);
    if (!known.isEmpty()) {
        const QStringList firstFive = known.first(std::min<qsizetype>(known.size(), maximum));
        if (firstFive != picked_) setPicked(firstFive);
    }
    if (styleNames != styles_) setStyles(styleNames);
}

void MacSpokenLanguages::completeLanguagesStep() {
    // The picker can also close outside the tour or on another step; then nothing moves.
    if (tour_ != MacLanguagesTourStep::languages) return;
    setTour(MacLanguagesTourStep::done);
    // The card may have been hidden while the picker was open, so it is shown again for the last
    // step.
    setTourShown(true);
}

void MacSpokenLanguages::revealTour() {
    // One turn of the event loop first, so the overlay is laid out before the card shows.
    reveal_ = clock_.after(Duration::zero(), this, [this] { setTourShown(true); });
}

void MacSpokenLanguages::endTour() {
    setHasToured(true);
    setTourShown(false);
    // Spent timers are dropped before a new one is added, so repeated endings do not pile up
    // handles.
    std::erase_if(tourEnds_, [](const TimerHandle& h) { return !h.active(); });
    tourEnds_.push_back(clock_.after(tourEndDelay, this, [this] {
        // The step outlasts the hiding by tourEndDelay. If the tour has been shown again by then,
        // its step must stay, so the state is checked when the timer fires and not when it is set.
        if (!isTourShown_ && tour_) setTour(std::nullopt);
    }));
}

}  // namespace orvelle
