#include "app/DictionaryHomeSource.h"

namespace orvelle {

namespace {

QStringList texts(const QList<DictionaryWord>& words) {
    QStringList out;
    out.reserve(words.size());
    for (const auto& w : words) out.append(w.word);
    return out;
}

}  // namespace

DictionaryHomeSource::DictionaryHomeSource(DictionaryModel& model, QObject* parent)
    : HomeDictionarySource(parent), model_(&model) {
    connect(&model, &DictionaryModel::phaseChanged, this, &HomeDictionarySource::changed);
    connect(&model, &DictionaryModel::homeWordsChanged, this, &HomeDictionarySource::changed);
}

DictionaryHomeSource::Phase DictionaryHomeSource::phase() const {
    if (!model_) return Phase::idle;
    switch (model_->phase().kind) {
        case DictionaryModel::Phase::Kind::idle: return Phase::idle;
        case DictionaryModel::Phase::Kind::loading: return Phase::loading;
        case DictionaryModel::Phase::Kind::loaded: return Phase::loaded;
        case DictionaryModel::Phase::Kind::failed: return Phase::failed;
    }
    return Phase::idle;
}

QString DictionaryHomeSource::failureMessage() const { return model_ ? model_->phase().message : QString(); }

QStringList DictionaryHomeSource::loadedWords() const { return model_ ? texts(model_->phase().words) : QStringList(); }

std::optional<QStringList> DictionaryHomeSource::homeWords() const {
    if (!model_ || !model_->homeWords()) return std::nullopt;
    return texts(*model_->homeWords());
}

}  // namespace orvelle
