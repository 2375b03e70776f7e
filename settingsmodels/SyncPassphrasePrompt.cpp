#include "settingsmodels/SyncPassphrasePrompt.h"

#include "core/Text.h"
#include "storage/StorageLog.h"

#include <QThread>

namespace orvelle::settingsmodels {

using platform::cloud::FolderKeyError;
using platform::cloud::FolderKeyFile;
using Need = storage::SyncFolderKeys::Need;

struct SyncPassphrasePrompt::Result {
    std::optional<FolderKeyFile> made;  // create: the sealed key to write into the folder
    std::optional<QByteArray> opened;   // open: the folder's key
    std::optional<FolderKeyError> error;
};

SyncPassphrasePrompt::SyncPassphrasePrompt(QString folder, Need need, storage::SyncFolderKeys& keys, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), need_(std::move(need)), keys_(keys),
      mode_(need_.kind == Need::Case::passphrase ? Mode::open : Mode::create) {}

SyncPassphrasePrompt::~SyncPassphrasePrompt() {
    if (worker_) worker_->wait();
}

QString SyncPassphrasePrompt::title() const {
    return mode_ == Mode::create ? QStringLiteral("Set a Passphrase for the Sync Folder")
                                 : QStringLiteral("Enter the Sync Folder\u2019s Passphrase");
}

QString SyncPassphrasePrompt::message() const {
    if (mode_ == Mode::create)
        return QStringLiteral("Your history is sealed in the sync folder with a key that this passphrase opens. "
                              "Enter the same passphrase on your other computers to sync with them. "
                              "It is not kept anywhere and cannot be recovered.");
    return QStringLiteral("The history in this folder is sealed with the passphrase set on your first computer "
                          "that used it. Enter it to sync with your other computers.");
}

QString SyncPassphrasePrompt::confirmTitle() const {
    return mode_ == Mode::create ? QStringLiteral("Set Passphrase") : QStringLiteral("Open Folder");
}

QString SyncPassphrasePrompt::tooShortText() {
    return QStringLiteral("Choose a passphrase of at least %1 characters.").arg(leastLength);
}

void SyncPassphrasePrompt::fail(const QString& text) {
    problem_ = text;
    emit changed();
}

void SyncPassphrasePrompt::submit(const QString& passphrase, const QString& repeated) {
    if (ended_ || worker_) return;
    if (mode_ == Mode::create) {
        if (text::characterCount(passphrase) < leastLength) return fail(tooShortText());
        if (passphrase != repeated) return fail(mismatchText());
    } else if (passphrase.isEmpty()) {
        return fail(wrongPassphraseText());
    }
    problem_.reset();
    // Everything the derivation needs goes with it by value: the worker touches nothing of this object
    // but the way back, and this object waits for it before it goes.
    const Mode mode = mode_;
    const auto file = need_.file;
    const QByteArray key = need_.key;
    const auto cost = keys_.policy().forNewKeys;
    worker_.reset(QThread::create([this, mode, file, key, cost, passphrase] {
        Result result;
        if (mode == Mode::create) {
            auto made = FolderKeyFile::seal(key, passphrase, cost);
            if (made) result.made = std::move(*made);
            else result.error = made.error();
        } else {
            auto opened = file->open(passphrase);
            if (opened) result.opened = *opened;
            else result.error = opened.error();
        }
        QMetaObject::invokeMethod(this, [this, result] { derived(result); }, Qt::QueuedConnection);
    }));
    worker_->start();
    emit changed();
}

void SyncPassphrasePrompt::derived(const Result& result) {
    if (worker_) {
        worker_->wait();
        worker_.reset();
    }
    if (ended_) return;
    if (result.error) {
        if (result.error->kind == FolderKeyError::Kind::wrongPassphrase) return fail(wrongPassphraseText());
        ORV_LOG_ERROR(historySync) << "sync folder key not derived — " << result.error->description;
        return fail(QStringLiteral("The folder\u2019s key could not be made: %1.").arg(result.error->description));
    }
    QByteArray key;
    std::optional<FolderKeyFile> written;
    if (result.made) {
        if (auto written = result.made->writeNew(folder_); !written) {
            if (written.error().kind == FolderKeyError::Kind::alreadyThere) {
                // Someone else's key file won: this folder is theirs to open now.
                need_ = keys_.inspect(folder_);
                switch (need_.kind) {
                case Need::Case::passphrase: mode_ = Mode::open; return fail(setElsewhereText());
                case Need::Case::nothing: return end(true);
                case Need::Case::unusable: return fail(QStringLiteral("The folder\u2019s new key file cannot be used."));
                case Need::Case::newPassphrase:
                case Need::Case::keyNotArrived: return fail(QStringLiteral("The folder\u2019s key changed meanwhile. Try again."));
                }
                return;
            }
            ORV_LOG_ERROR(historySync) << "sync folder key file not written — " << written.error().description;
            return fail(QStringLiteral("The key could not be written into the folder: %1.").arg(written.error().description));
        }
        key = need_.key;
        written = result.made;
    } else {
        key = *result.opened;
    }
    if (!keys_.remember(folder_, key)) {
        // The folder's key file is ours now: a retry opens it with the same passphrase, instead of
        // meeting it as another computer's.
        if (written) {
            need_ = {.kind = Need::Case::passphrase, .file = std::move(written), .key = {}, .problem = std::nullopt};
            mode_ = Mode::open;
        }
        return fail(keyringFailedText());
    }
    end(true);
}

void SyncPassphrasePrompt::cancel() { end(false); }

void SyncPassphrasePrompt::end(bool opened) {
    if (std::exchange(ended_, true)) return;
    emit changed();
    emit finished(opened);
}

}  // namespace orvelle::settingsmodels
