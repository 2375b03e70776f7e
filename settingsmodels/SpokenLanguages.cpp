/*
 * Keeps the user's language choices in memory and mirrors the durable ones into the user defaults.
 * The constructor loads them and puts defaults in place of values it cannot use. Later changes to
 * the picks, from a toggle, an offer, seeding or the sync, all pass through one setter that
 * stores, writes, pushes and then signals. That setter enforces no limit, so the limits are kept
 * by its callers. Notice and tour state is never written, and its setters return early on an equal
 * value.
 */
#include "settingsmodels/SpokenLanguages.h"

#include "core/UserDefaults.h"

namespace orvelle::settingsmodels {

namespace {

// Keeps the order and any repeats: {"xx", "fr", "fr"} gives {"fr", "fr"}.
QStringList knownCodes(const QStringList& codes) {
    QStringList out;
    for (const QString& code : codes)
        if (SpokenLanguage::find(code)) out.append(code);
    return out;
}

// A dictionary of text values, or none when any value is of another type.
std::optional<QMap<QString, QString>> textMap(const std::optional<QVariantMap>& stored) {
    if (!stored) return std::nullopt;
    QMap<QString, QString> out;
    for (auto it = stored->begin(); it != stored->end(); ++it) {
        // One value of another type rejects the whole map: "en" with a text and "pt" with 7 loads
        // as no styles at all.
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

SpokenLanguages::SpokenLanguages(UserDefaults& defaults, Clock& clock,
                                       std::function<QStringList()> preferredLanguages, QObject* parent)
    : QObject(parent), defaults_(defaults), clock_(clock), preferredLanguages_(std::move(preferredLanguages)) {
    // Reading never writes back: a value of the wrong type stays as stored until the user changes it.
    picked_ = knownCodes(defaults_.stringList(spokenKey).value_or(QStringList{QStringLiteral("en")}));
    // The default above covers only a list that cannot be read. A readable list such as {"xx"} is
    // empty after filtering and needs this second fallback, so that loading leaves at least one
    // language picked.
    if (picked_.isEmpty()) picked_ = {QStringLiteral("en")};
    styles_ = textMap(defaults_.dictionary(stylesKey)).value_or(QMap<QString, QString>{});
    hasAsked_ = defaults_.optionalBoolean(askedKey).value_or(false);
    hasToured_ = defaults_.optionalBoolean(touredKey).value_or(false);
    offered_ = defaults_.stringList(offeredKey).value_or(QStringList{});
}

// Takes the codes as given, without checking the catalogue or the maximum. The comparison has to
// come before the assignment, and the signal comes last so that observers find the new value
// already written.
void SpokenLanguages::setPicked(const QStringList& codes) {
    const bool changed = codes != picked_;
    picked_ = codes;
    defaults_.setStringList(spokenKey, codes);
    pushLanguageSettings();
    if (changed) emit pickedChanged();
}

void SpokenLanguages::setStyles(const QMap<QString, QString>& styles) {
    const bool changed = styles != styles_;
    styles_ = styles;
    defaults_.setDictionary(stylesKey, variantMap(styles));
    pushLanguageSettings();
    if (changed) emit stylesChanged();
}

void SpokenLanguages::setHasAsked(bool value) {
    const bool changed = value != hasAsked_;
    hasAsked_ = value;
    defaults_.setBoolean(askedKey, value);
    if (changed) emit hasAskedChanged();
}

void SpokenLanguages::setHasToured(bool value) {
    const bool changed = value != hasToured_;
    hasToured_ = value;
    defaults_.setBoolean(touredKey, value);
    if (changed) emit hasTouredChanged();
}

void SpokenLanguages::setOffered(const QStringList& codes) {
    const bool changed = codes != offered_;
    offered_ = codes;
    defaults_.setStringList(offeredKey, codes);
    if (changed) emit offeredChanged();
}

void SpokenLanguages::setTour(std::optional<LanguagesTourStep> step) {
    if (step == tour_) return;
    tour_ = step;
    emit tourChanged();
}

void SpokenLanguages::setTourShown(bool shown) {
    if (shown == isTourShown_) return;
    isTourShown_ = shown;
    emit tourShownChanged();
}

void SpokenLanguages::setSuggestion(std::optional<SpokenLanguage> language) {
    if (language == suggestion_) return;
    suggestion_ = std::move(language);
    emit suggestionChanged();
}

void SpokenLanguages::setJustAdded(std::optional<SpokenLanguage> language) {
    if (language == justAdded_) return;
    justAdded_ = std::move(language);
    emit justAddedChanged();
}

void SpokenLanguages::setWaiting(std::optional<SpokenLanguage> language) {
    if (language == waiting_) return;
    waiting_ = std::move(language);
    emit waitingChanged();
}

QList<SpokenLanguage> SpokenLanguages::chosen() const { return entriesOf(picked_); }

bool SpokenLanguages::canToggle(const QString& code) const { return canToggleIn(picked_, code); }

void SpokenLanguages::toggle(const QString& code) {
    // Refusing here, before the setter, means that a blocked toggle neither writes nor pushes.
    if (!canToggle(code)) return;
    QStringList next = picked_;
    if (next.contains(code)) next.removeAt(next.indexOf(code));
    else next.append(code);
    setPicked(next);
}

QString SpokenLanguages::summary() const { return summaryOf(picked_); }

std::optional<QString> SpokenLanguages::noticeActionTitle() const {
    if (suggestion_) return QStringLiteral("Add");
    return std::nullopt;
}

void SpokenLanguages::openPickerForSuggestion() {
    if (!suggestion_) return;
    // Copied first, because the next line clears the member it comes from.
    const auto language = suggestion_;
    setSuggestion(std::nullopt);
    setWaiting(language);
    if (onNoticeDone) onNoticeDone();
    // Raised before the callback below, which can then read the number of the request it serves.
    ++pickerRequest_;
    emit pickerRequestChanged();
    if (onOpenPicker) onOpenPicker();
}

// `force` lifts only the check for an earlier offer. Unknown and already picked codes are turned
// away before it is looked at.
void SpokenLanguages::offer(const QString& code, bool force) {
    const auto entry = SpokenLanguage::find(code);
    if (!entry) return;
    if (picked_.contains(code)) return;
    if (!force && offered_.contains(code)) return;
    // Recorded before the outcome is known, so a language counts as offered whether it is added or
    // only suggested. A forced repeat is not appended again.
    if (!offered_.contains(code)) setOffered(offered_ + QStringList{code});
    QString ending;
    if (picked_.size() < maximum) {
        // Each branch clears the other's notice, so an offer leaves just one of the two set.
        setSuggestion(std::nullopt);
        setPicked(picked_ + QStringList{entry->id});
        setJustAdded(entry);
        ending = QStringLiteral(". We've added it to your languages");
    } else {
        setJustAdded(std::nullopt);
        setSuggestion(entry);
        ending = QStringLiteral(". Add it to your languages?");
    }
    if (onNotice) onNotice(QStringLiteral("Sounded like ") + entry->name + ending);
}

void SpokenLanguages::seedFromSystemLanguages() {
    if (hasAsked_) return;
    QStringList codes;
    for (const auto& language : systemLanguages(preferredLanguages_ ? preferredLanguages_() : QStringList{})) {
        // The cut keeps the desktop's order: of six known languages the first five stay.
        if (codes.size() == maximum) break;
        codes.append(language.id);
    }
    if (codes.isEmpty()) codes = {QStringLiteral("en")};
    // The asked flag is left alone here, so a later call seeds again and replaces these picks
    // until the flag is set.
    setPicked(codes);
}

void SpokenLanguages::syncApply(const QStringList& languages, const QMap<QString, QString>& styleNames) {
    // Filtering comes before the cut to the maximum, so unknown codes use up no places. A list
    // with no known code leaves the picks as they are, while the styles below are still compared
    // and applied on their own.
    const QStringList known = knownCodes(languages);
    if (!known.isEmpty()) {
        const QStringList firstFive = known.first(std::min<qsizetype>(known.size(), maximum));
        // The comparison is needed because the setter writes and pushes even when the value is
        // equal.
        if (firstFive != picked_) setPicked(firstFive);
    }
    if (styleNames != styles_) setStyles(styleNames);
}

void SpokenLanguages::completeLanguagesStep() {
    if (tour_ != LanguagesTourStep::languages) return;
    setTour(LanguagesTourStep::done);
    setTourShown(true);
}

void SpokenLanguages::revealTour() {
    // One turn of the event loop first, so the overlay is laid out before the card shows.
    reveal_ = clock_.after(Duration::zero(), this, [this] { setTourShown(true); });
}

void SpokenLanguages::endTour() {
    setHasToured(true);
    setTourShown(false);
    // Handles of timers that have run are dropped, so the list does not grow with every ended
    // tour.
    std::erase_if(tourEnds_, [](const TimerHandle& h) { return !h.active(); });
    tourEnds_.push_back(clock_.after(tourEndDelay, this, [this] {
        // Tested when the timer fires, not when it is set: a card shown again in the meantime
        // keeps its step.
        if (!isTourShown_ && tour_) setTour(std::nullopt);
    }));
}

}  // namespace orvelle::settingsmodels
