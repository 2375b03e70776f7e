#include "settingsmodels/HistorySyncSetup.h"

#include "storage/HistorySyncCoordinator.h"
#include "storage/StorageLog.h"

#include <QDir>
#include <QFileInfo>

namespace orvelle::settingsmodels {

HistorySyncSetup::HistorySyncSetup(storage::HistorySyncCoordinator& sync, ChooseFolder choose, QObject* parent)
    : QObject(parent), sync_(sync), choose_(std::move(choose)) {
    connect(&sync_, &storage::HistorySyncCoordinator::statusChanged, this, &HistorySyncSetup::changed);
    connect(&sync_, &storage::HistorySyncCoordinator::isEnabledChanged, this, &HistorySyncSetup::changed);
    connect(&sync_, &storage::HistorySyncCoordinator::folderChanged, this, &HistorySyncSetup::changed);
}

HistorySyncSetup::~HistorySyncSetup() {
    // The chooser closes, and an answer it still gives reaches no setup that is gone.
    if (pending_) *pending_ = false;
    if (auto cancel = std::exchange(cancelChooser_, nullptr)) cancel();
}

bool HistorySyncSetup::isOn() const { return sync_.isEnabled() && folder().has_value(); }

std::optional<QString> HistorySyncSetup::folder() const { return sync_.folder(); }

QString HistorySyncSetup::statusText() const { return sync_.statusText(); }

void HistorySyncSetup::setOn(bool on) {
    if (!on) {
        sync_.setEnabled(false);
        emit changed();  // the switch shows what holds, even when nothing changed
        return;
    }
    if (folder()) {
        sync_.setEnabled(true);
        emit changed();
        return;
    }
    ask();
}

void HistorySyncSetup::chooseFolder() { ask(); }

void HistorySyncSetup::ask() {
    if (isChoosing()) return;
    // The chooser may answer at once, before it has handed back its cancel, and answers once.
    auto pending = std::make_shared<bool>(true);
    pending_ = pending;
    auto cancel = choose_(folder().value_or(QString()), [this, pending](std::optional<QString> chosen) {
        if (!std::exchange(*pending, false)) return;
        cancelChooser_ = nullptr;
        pending_.reset();
        answered(chosen);
    });
    if (*pending) cancelChooser_ = cancel ? std::move(cancel) : [] {};
    emit changed();
}

void HistorySyncSetup::answered(const std::optional<QString>& chosen) {
    if (!chosen || chosen->isEmpty()) {
        // Cancelled: everything stays as it was; the switch flipped on goes back.
        emit changed();
        return;
    }
    const QFileInfo info(*chosen);
    if (!info.isDir() || !info.isWritable()) {
        ORV_LOG_WARN(historySync) << "sync folder not taken: it cannot be written to";
        problem_ = notWritableText(*chosen);
        emit changed();
        return;
    }
    problem_.reset();
    sync_.setFolder(info.absoluteFilePath());
    sync_.setEnabled(true);
    emit changed();
}

QString HistorySyncSetup::folderCaption() const {
    if (problem_) return *problem_;
    const auto chosen = folder();
    if (!chosen) return QStringLiteral("None chosen. Choose a folder your other computers also see, such as one a file-sync tool keeps.");
    return QDir::toNativeSeparators(*chosen);
}

QString HistorySyncSetup::folderActionTitle() const {
    return folder() ? QStringLiteral("Change\u2026") : QStringLiteral("Choose\u2026");
}

QString HistorySyncSetup::folderAccessibleName() const {
    const auto chosen = folder();
    return folderTitle() + QStringLiteral(": ") + (chosen ? *chosen : QStringLiteral("none chosen")) + QStringLiteral(". ") +
           (chosen ? QStringLiteral("Change") : QStringLiteral("Choose"));
}

QString HistorySyncSetup::notWritableText(const QString& folder) {
    return QStringLiteral("\u201C") + QDir::toNativeSeparators(folder) +
           QStringLiteral("\u201D cannot be written to. Choose a folder you can change.");
}

}  // namespace orvelle::settingsmodels
