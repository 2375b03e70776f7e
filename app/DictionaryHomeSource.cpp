/*
 * Presents the dictionary model through the home screen's interface without keeping a copy: both
 * model signals are passed on as `changed`, and the getters read the model afresh, reducing its
 * word entries to plain strings.
 */
#include "app/DictionaryHomeSource.h"

namespace orvelle::app {

namespace {

QStringList texts(const QList<dictionary::DictionaryWord>& words) {
    QStringList out;
    out.reserve(words.size());
    for (const auto& w : words) out.append(w.word);
    return out;
}

}  // namespace

DictionaryHomeSource::DictionaryHomeSource(dictionary::DictionaryModel& model, QObject* parent)
    : HomeDictionarySource(parent), model_(&model) {
    connect(&model, &dictionary::DictionaryModel::phaseChanged, this, &HomeDictionarySource::changed);
    connect(&model, &dictionary::DictionaryModel::homeWordsChanged, this, &HomeDictionarySource::changed);
}

DictionaryHomeSource::Phase DictionaryHomeSource::phase() const {
    // The QPointer turns null once the model is destroyed; from then on the getters answer idle,
    // empty text or no list.
    if (!model_) return Phase::idle;
    switch (model_->phase().kind) {
        case dictionary::DictionaryModel::Phase::Kind::idle: return Phase::idle;
        case dictionary::DictionaryModel::Phase::Kind::loading: return Phase::loading;
        case dictionary::DictionaryModel::Phase::Kind::loaded: return Phase::loaded;
        case dictionary::DictionaryModel::Phase::Kind::failed: return Phase::failed;
    }
    // Reached only if the kind matches none of the four cases.
    return Phase::idle;
}

QString DictionaryHomeSource::failureMessage() const { return model_ ? model_->phase().message : QString(); }

QStringList DictionaryHomeSource::loadedWords() const { return model_ ? texts(model_->phase().words) : QStringList(); }

std::optional<QStringList> DictionaryHomeSource::homeWords() const {
    // nullopt means there is no home list yet, which a caller can tell apart from a list that is
    // empty.
    if (!model_ || !model_->homeWords()) return std::nullopt;
    return texts(*model_->homeWords());
}

}  // namespace orvelle::app
