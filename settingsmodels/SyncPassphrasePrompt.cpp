#include "settingsmodels/SyncPassphrasePrompt.h"

#include "core/Text.h"
#include "storage/StorageLog.h"

namespace orvelle::settingsmodels {

using platform::cloud::FolderKeyError;
using platform::cloud::FolderKeyFile;
using Need = storage::SyncFolderKeys::Need;

struct SyncPassphrasePrompt::Result {
    QString item;                          // the folder's keychain item
    std::optional<FolderKeyFile> written;  // create: the sealed key, now in the folder
    std::optional<QByteArray> opened;      // open: the folder's key
    std::optional<FolderKeyError> error;   // not derived
    std::optional<FolderKeyError> notWritten;
};

SyncPassphrasePrompt::SyncPassphrasePrompt(QString folder, Need need, storage::SyncFolderKeys& keys, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), need_(std::move(need)), keys_(keys),
      mode_(need_.kind == Need::Case::passphrase ? Mode::open : Mode::create) {}

SyncPassphrasePrompt::~SyncPassphrasePrompt() = default;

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
    if (ended_ || working_) return;
    if (mode_ == Mode::create) {
        if (text::characterCount(passphrase) < leastLength) return fail(tooShortText());
        if (passphrase != repeated) return fail(mismatchText());
    } else if (passphrase.isEmpty()) {
        return fail(wrongPassphraseText());
    }
    problem_.reset();
    working_ = true;
    // Everything the work needs goes with it by value: it touches nothing of this object, which never
    // waits for it (a key file write stuck on a hung mount holds neither the window nor quitting).
    work_->run([folder = folder_, mode = mode_, file = need_.file, key = need_.key, cost = keys_.policy().forNewKeys,
                passphrase] {
        Result result;
        result.item = storage::SyncFolderKeys::keychainName(folder);
        if (mode == Mode::open) {
            auto opened = file->open(passphrase);
            if (opened) result.opened = *opened;
            else result.error = opened.error();
            return result;
        }
        auto made = FolderKeyFile::seal(key, passphrase, cost);
        if (!made) result.error = made.error();
        // A question cancelled or gone meanwhile leaves the folder as it was (and hears of nothing).
        else if (platform::WorkerQueue::cancelled()) return result;
        else if (auto written = made->writeNew(folder); !written) result.notWritten = written.error();
        else result.written = std::move(*made);
        return result;
    }, [this](Result result) { derived(std::move(result)); });
    emit changed();
}

void SyncPassphrasePrompt::derived(Result result) {
    working_ = false;
    if (ended_) return;
    if (result.error) {
        if (result.error->kind == FolderKeyError::Kind::wrongPassphrase) return fail(wrongPassphraseText());
        ORV_LOG_ERROR(historySync) << "sync folder key not derived — " << result.error->description;
        return fail(QStringLiteral("The folder\u2019s key could not be made: %1.").arg(result.error->description));
    }
    if (result.notWritten) {
        if (result.notWritten->kind == FolderKeyError::Kind::alreadyThere) {
            // Someone else's key file won: this folder is theirs to open now. Their file (and, were it
            // gone again, the journal) is read aside; the keys kept for the folder are read here.
            working_ = true;
            work_->run([folder = folder_, kept = keys_.kept(result.item), policy = keys_.policy()] {
                return storage::SyncFolderKeys::inspect(folder, kept, policy);
            }, [this](Need need) {
                working_ = false;
                reinspected(std::move(need));
            });
            return;
        }
        ORV_LOG_ERROR(historySync) << "sync folder key file not written — " << result.notWritten->description;
        return fail(QStringLiteral("The key could not be written into the folder: %1.").arg(result.notWritten->description));
    }
    const QByteArray key = result.written ? need_.key : *result.opened;
    if (!keys_.remember(result.item, key)) {
        // The folder's key file is ours now: a retry opens it with the same passphrase, instead of
        // meeting it as another computer's.
        if (result.written) {
            need_ = {.kind = Need::Case::passphrase, .file = std::move(result.written), .key = {}, .problem = std::nullopt};
            mode_ = Mode::open;
        }
        return fail(keyringFailedText());
    }
    end(true);
}

void SyncPassphrasePrompt::reinspected(Need need) {
    if (ended_) return;
    need_ = std::move(need);
    switch (need_.kind) {
    case Need::Case::passphrase: mode_ = Mode::open; return fail(setElsewhereText());
    case Need::Case::nothing: return end(true);
    case Need::Case::unusable: return fail(QStringLiteral("The folder\u2019s new key file cannot be used."));
    case Need::Case::newPassphrase:
    case Need::Case::keyNotArrived: return fail(QStringLiteral("The folder\u2019s key changed meanwhile. Try again."));
    }
}

void SyncPassphrasePrompt::cancel() { end(false); }

void SyncPassphrasePrompt::end(bool opened) {
    if (std::exchange(ended_, true)) return;
    // Work still under way ends with the question: a key file not yet written is not written.
    work_.reset();
    working_ = false;
    emit changed();
    emit finished(opened);
}

}  // namespace orvelle::settingsmodels
