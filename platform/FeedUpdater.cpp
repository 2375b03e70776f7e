/*
 * Runs an update from reading the feed to restarting as the new version, one cycle at a time.
 * check() starts a cycle, feedArrived() picks an item, download() writes its archive,
 * verifyAndStage() checks the signature and unpacks on a worker thread, and install() swaps the
 * trees and starts the new program. Callbacks carry the cycle's id and do nothing once current()
 * says that the cycle is over. A cycle ends through fail() or endCycle(); both destroy the Cycle
 * object, so code must not touch it afterwards.
 */
#include "platform/FeedUpdater.h"

#include "core/Addresses.h"
#include "platform/CrashReporter.h"
#include "platform/Ed25519.h"

#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>

namespace orvelle::platform {

namespace {

const QString domain = QStringLiteral("orvelle.updater");

UpdaterError updaterError(int code, const QString& description) { return {code, domain, description}; }

UpdaterError feedTooLarge() {
    return updaterError(UpdaterErrorCode::feedUnreadable,
                        QStringLiteral("The update feed is larger than an update feed can be (%1 MB at most), so it was not read.")
                            .arg(FeedUpdater::maxFeedBytes >> 20));
}

UpdaterError networkError(QNetworkReply* reply) {
    // A refused redirect is aborted by get(), which the reply reports as OperationCanceledError;
    // without this test first it would read as a timeout.
    if (reply->property("refusedRedirect").toBool())
        return updaterError(UpdaterErrorCode::insecureAddress, QStringLiteral("The update's address is not a secure address."));
    switch (reply->error()) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return updaterError(UpdaterErrorCode::timedOut, QStringLiteral("The download timed out."));
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        return updaterError(UpdaterErrorCode::notConnected, QStringLiteral("The update server could not be reached."));
    case QNetworkReply::RemoteHostClosedError:
        return updaterError(UpdaterErrorCode::connectionLost, QStringLiteral("The connection to the update server was lost."));
    default: break;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status > 0)
        return updaterError(UpdaterErrorCode::downloadFailed,
                     QStringLiteral("The update could not be downloaded (the server answered %1).").arg(status));
    return updaterError(UpdaterErrorCode::downloadFailed, QStringLiteral("The update could not be downloaded."));
}

// The timeout aborts a transfer in which nothing moves for 60 seconds; a slow but steady one may
// take longer. The redirect policy holds each redirect until get() allows it.
QNetworkRequest requestFor(const QUrl& url) {
    QNetworkRequest request(url);
    request.setTransferTimeout(60'000);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    return request;
}

// A GET whose redirects are followed only to addresses the feed itself could use.
QNetworkReply* get(QNetworkAccessManager* network, const QUrl& url) {
    QNetworkReply* reply = network->get(requestFor(url));
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        if (FeedUpdater::isAllowedSource(target)) emit reply->redirectAllowed();
        else {
            // Set before abort(), which may emit finished() before it returns: networkError()
            // reads the property there.
            reply->setProperty("refusedRedirect", true);
            reply->abort();
        }
    });
    return reply;
}

// The flag is shared by the size checks and the reader of one reply: whichever stops the transfer
// sets it, and the others then leave the reply alone.
struct Stopper {
    std::shared_ptr<bool> stopped;
    std::function<void()> stop;  // calls `tooLarge` and aborts, once
};

// Stops a reply that outgrows `limit` bytes: a length announced beyond it, or more than it waiting unread
// as a piece arrives, calls `tooLarge` and aborts the transfer; `announced` hears a length within the
// limit. Unless its owner bounds the reply's read buffer, an answer may pile up in it while the main
// thread is busy; the next piece the main thread sees judges it all the same.
Stopper stopPast(QNetworkReply* reply, qint64 limit, std::function<void()> tooLarge, std::function<void(qint64)> announced = {}) {
    auto stopped = std::make_shared<bool>(false);
    const std::function<void()> stop = [reply, stopped, tooLarge = std::move(tooLarge)] {
        if (*stopped) return;
        *stopped = true;
        // The owner records its reason before abort() ends the reply, because the finished handler
        // looks for that reason.
        tooLarge();
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
                     [reply, limit, stopped, stop, lengthSeen = std::make_shared<bool>(false), announced = std::move(announced)] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // metaDataChanged can come more than once, so the length is judged, and announced, once.
        // Without a Content-Length header only the byte counts guard the limit.
        if (*stopped || *lengthSeen || !length.isValid()) return;
        *lengthSeen = true;
        // A length equal to the limit passes: with a limit of 1000, 1000 is announced and 1001
        // stops the transfer.
        if (length.toLongLong() > limit) stop();
        else if (announced) announced(length.toLongLong());
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, limit, stop] {
        if (reply->bytesAvailable() > limit) stop();
    });
    return {stopped, stop};
}

// Reads a reply as it arrives, stopped as `stopPast` does; each piece goes to `take` while the body stays
// within the limit, and `take` stops the transfer by answering false.
void readWithin(QNetworkReply* reply, qint64 limit, std::function<bool(const QByteArray&)> take,
                std::function<void()> tooLarge, std::function<void(qint64)> announced = {}) {
    // Connected before the reader below, and Qt runs slots in the order of connection, so an
    // oversized buffer is stopped before it is read.
    const Stopper stopper = stopPast(reply, limit, std::move(tooLarge), std::move(announced));
    const auto received = std::make_shared<qint64>(0);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, limit, stopper, received, take = std::move(take)] {
        if (*stopper.stopped) return;
        const QByteArray data = reply->readAll();
        *received += data.size();
        // Counts the body as a whole, where stopPast() sees only what waits unread: with a limit
        // of 1000, pieces of 600 and 500 each pass there, and the second is stopped here without
        // reaching take.
        if (*received > limit) {
            stopper.stop();
        } else if (!take(data)) {
            *stopper.stopped = true;
            reply->abort();
        }
    });
}

}  // namespace

// One check and everything that follows from it. Destroying it is how a cycle is cancelled: the
// transfer stops, and the download folder is deleted along with it.
struct FeedUpdater::Cycle {
    enum class Phase { checking, found, downloading, ready, installing };
    quint64 id = 0;
    UpdaterCheckKind kind = UpdaterCheckKind::background;
    Phase phase = Phase::checking;
    std::optional<UpdateFeedItem> item;
    QPointer<QNetworkReply> reply;
    std::unique_ptr<QTemporaryDir> folder;
    // Declared after folder, so it is destroyed and closed before the folder is removed.
    std::unique_ptr<QFile> file;
    bool silent = true;
    qint64 received = 0;
    QByteArray feed;  // as much of it as has come
    std::optional<UpdaterError> stopError;  // why the transfer under way was stopped

    ~Cycle() {
        if (reply) {
            // Disconnected first, so that abort() does not call back into a cycle that is being
            // destroyed.
            reply->disconnect();
            reply->abort();
            reply->deleteLater();
        }
    }
};

FeedUpdater::FeedUpdater(Config config, QNetworkAccessManager* network, UpdaterUserDriver& driver,
                         UpdaterDelegate& delegate, QObject* parent)
    : QObject(parent),
      config_(std::move(config)),
      network_(network),
      driver_(driver),
      delegate_(delegate),
      tree_(config_.installRoot, config_.space) {
    if (!config_.space) config_.space = availableBytes;
    if (config_.downloadFolder.isEmpty()) config_.downloadFolder = QDir::tempPath();
}

// A std::thread still joinable when destroyed would end the program; queued calls the worker has
// posted are dropped with this object.
FeedUpdater::~FeedUpdater() {
    if (worker_.joinable()) worker_.join();
}

// Applied to the feed, the archive and each redirect of either: https to any host, plain http to
// this machine only.
bool FeedUpdater::isAllowedSource(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    if (url.scheme() == QLatin1String("https")) return true;
    return url.scheme() == QLatin1String("http") && addresses::isLoopbackHost(url.host());
}

std::expected<void, UpdaterError> FeedUpdater::start() {
    if (started_) return {};
    if (config_.publicKey.size() != ed25519::kPublicKeySize)
        return std::unexpected(updaterError(UpdaterErrorCode::noKey, QStringLiteral("This build has no key to check updates with.")));
    if (!QFileInfo(config_.installRoot).isDir())
        return std::unexpected(updaterError(UpdaterErrorCode::installFailed, QStringLiteral("The install folder was not found.")));
    if (!network_) return std::unexpected(updaterError(UpdaterErrorCode::notConnected, QStringLiteral("No network access.")));
    started_ = true;
    return {};
}

// Each cycle takes a new id, so a callback of cycle 3 is ignored both when no cycle runs and when
// cycle 4 does.
bool FeedUpdater::current(quint64 id) const { return cycle_ && cycle_->id == id; }

void FeedUpdater::checkForUpdates() { check(UpdaterCheckKind::userInitiated); }
void FeedUpdater::checkInBackground() { check(UpdaterCheckKind::background); }

// A running cycle is not replaced. A background check that meets one does nothing; a user's check
// brings the present one forward instead.
void FeedUpdater::check(UpdaterCheckKind kind) {
    if (!started_) return;
    if (cycle_) {
        // An update that is already unpacked and waiting is offered again when the user asks.
        if (kind == UpdaterCheckKind::userInitiated && cycle_->phase == Cycle::Phase::ready && cycle_->item) {
            const quint64 id = cycle_->id;
            // Another answer than install leaves the cycle ready, so the update still waits.
            driver_.updateFound(*cycle_->item, UpdateItemState::downloaded, [this, id](UpdateUserChoice choice) {
                if (!current(id)) return;
                if (choice == UpdateUserChoice::install) relaunch(id);
            });
        } else if (kind == UpdaterCheckKind::userInitiated) {
            driver_.bringToFront();
        }
        return;
    }
    if (delegate_.mayCheckNow(kind)) return;
    cycle_ = std::make_unique<Cycle>();
    cycle_->id = nextId_++;
    cycle_->kind = kind;
    const quint64 id = cycle_->id;
    // The driver may end the check through this callback; destroying the cycle aborts the request.
    if (kind == UpdaterCheckKind::userInitiated)
        driver_.userInitiatedCheckStarted([this, id] {
            if (current(id)) endCycle();
        });
    const QUrl feed(delegate_.feedAddress(), QUrl::StrictMode);
    if (!isAllowedSource(feed)) {
        fail(updaterError(UpdaterErrorCode::insecureAddress, QStringLiteral("The update feed address is not a secure address.")));
        return;
    }
    cycle_->reply = get(network_, feed);
    // Taken in as it comes, and held by the reply no further than its bound: past that the reply stops
    // reading the connection until it is read, so nothing piles up however long the main thread is busy.
    cycle_->reply->setReadBufferSize(maxFeedBytes + 1);
    // The one byte above the limit in the buffer size lets bytesAvailable() exceed the limit, so
    // that stopPast() can tell a feed that is too large from one that just fits.
    readWithin(
        cycle_->reply, maxFeedBytes,
        [this, id](const QByteArray& piece) {
            if (current(id)) cycle_->feed += piece;
            return current(id);
        },
        [this, id] {
            if (current(id)) cycle_->stopError = feedTooLarge();
        });
    connect(cycle_->reply, &QNetworkReply::finished, this, [this, id] { feedArrived(id); });
}

void FeedUpdater::feedArrived(quint64 id) {
    if (!current(id)) return;
    // Taken out of the cycle, whose destructor would otherwise abort it. deleteLater() waits for
    // the event loop, so the reply stays readable to the end of this function.
    QNetworkReply* reply = cycle_->reply;
    cycle_->reply = nullptr;
    reply->deleteLater();
    const bool userAsked = cycle_->kind == UpdaterCheckKind::userInitiated;
    // Ends the cycle without showing the error: the delegate hears it, the driver is only told to
    // dismiss.
    const auto silentEnd = [this](const UpdaterError& e) {
        // A background check that cannot read the feed says nothing: the next check asks again.
        delegate_.cycleEnded(e);
        endCycle();
    };
    // Looked at before the reply's own error, which after an abort says only that the transfer was
    // cancelled and would read as a timeout.
    if (cycle_->stopError) {
        const UpdaterError e = *cycle_->stopError;
        userAsked ? fail(e) : silentEnd(e);
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        // A 404 is told as the server's answer; a status of 200 with a broken transfer, or no
        // status at all, goes to networkError().
        const UpdaterError e = status > 0 && status != 200
                                   ? updaterError(UpdaterErrorCode::feedUnreadable,
                                           QStringLiteral("The update feed could not be read (the server answered %1).").arg(status))
                                   : networkError(reply);
        userAsked ? fail(e) : silentEnd(e);
        return;
    }
    const QByteArray feed = std::exchange(cycle_->feed, {}) + reply->readAll();
    // Bytes read only now, at the end of the reply, have not passed readWithin(), so the whole is
    // measured again.
    if (feed.size() > maxFeedBytes) {
        userAsked ? fail(feedTooLarge()) : silentEnd(feedTooLarge());
        return;
    }
    const auto items = UpdateFeed::parse(feed);
    if (!items) {
        const UpdaterError e = updaterError(UpdaterErrorCode::feedUnreadable, QStringLiteral("The update feed could not be read."));
        userAsked ? fail(e) : silentEnd(e);
        return;
    }
    const auto item = UpdateFeed::newest(*items, delegate_.channelsToAllow(), config_.currentBuild);
    if (!item) {
        // This is told for background checks too, and the cycle lasts until the driver
        // acknowledges it.
        driver_.updateNotFound(updaterError(UpdaterErrorCode::noUpdate, QStringLiteral("You're running the newest version.")),
                               [this, id] {
                                   if (current(id)) endCycle();
                               });
        return;
    }
    // From here on errors go through fail(), so they are shown for background checks as well.
    if (!isAllowedSource(item->archiveURL)) {
        fail(updaterError(UpdaterErrorCode::insecureAddress, QStringLiteral("The update's address is not a secure address.")));
        return;
    }
    cycle_->item = item;
    cycle_->phase = Cycle::Phase::found;
    // Only a background check downloads without asking; a user's check goes through updateFound()
    // whatever the setting.
    if (!userAsked && automaticDownloads_) {
        download(id, true);
        return;
    }
    driver_.updateFound(*item, UpdateItemState::notDownloaded, [this, id](UpdateUserChoice choice) {
        if (!current(id)) return;
        if (choice == UpdateUserChoice::install) download(id, false);
        else endCycle();
    });
}

// Expects a current cycle with its item set. fail() destroys the cycle that c refers to, so each
// failure returns at once.
void FeedUpdater::download(quint64 id, bool silent) {
    Cycle& c = *cycle_;
    c.silent = silent;
    c.phase = Cycle::Phase::downloading;
    // A folder shared with other programs is never replaced: the user installs the archive themselves.
    if (!InstallTree::ownership(tree_.root())) {
        fail(updaterError(UpdaterErrorCode::installFailed,
                          QStringLiteral("Orvelle is installed in %1 among other programs' files, so it cannot update itself. "
                                         "Download version %2 from %3 and install it.")
                              .arg(tree_.root(), c.item->displayVersion, c.item->archiveURL.toString(QUrl::FullyEncoded))));
        return;
    }
    // The stated length bounds the transfer and is compared with the file at the end, so there is
    // no download without one.
    if (c.item->length <= 0) {
        fail(updaterError(UpdaterErrorCode::downloadFailed,
                          QStringLiteral("The update feed does not state the update's size, so it was not downloaded.")));
        return;
    }
    if (c.item->length > maxArchiveBytes) {
        fail(updaterError(UpdaterErrorCode::downloadFailed,
                          QStringLiteral("The update is larger than an update of Orvelle can be (%1 MB at most), so it was not downloaded.")
                              .arg(maxArchiveBytes >> 20)));
        return;
    }
    if (config_.space(config_.downloadFolder) < c.item->length) {
        fail(updaterError(UpdaterErrorCode::noSpace, QStringLiteral("There is not enough disk space to download the update.")));
        return;
    }
    // The X's are replaced by a unique suffix, and the folder is removed with the QTemporaryDir
    // that the cycle owns.
    c.folder = std::make_unique<QTemporaryDir>(config_.downloadFolder + QStringLiteral("/orvelle-update-XXXXXX"));
    c.file = std::make_unique<QFile>(c.folder->filePath(QStringLiteral("update.tar.gz")));
    if (!c.folder->isValid() || !c.file->open(QIODevice::WriteOnly)) {
        fail(updaterError(UpdaterErrorCode::downloadFailed, QStringLiteral("The update could not be saved.")));
        return;
    }
    if (!silent)
        driver_.downloadStarted([this, id] {
            if (current(id)) endCycle();
        });
    c.reply = get(network_, c.item->archiveURL);
    // The feed's signed length is all that is ever written: a server that sends more is cut off at once.
    readWithin(
        c.reply, c.item->length,
        [this, id](const QByteArray& data) {
            if (!current(id)) return false;
            cycle_->received += data.size();
            // A short write stops the transfer by answering false; the reason stays in stopError
            // for downloadFinished().
            if (cycle_->file->write(data) != data.size()) {
                cycle_->stopError = cycle_->file->error() == QFileDevice::ResourceError
                                        ? updaterError(UpdaterErrorCode::noSpace, QStringLiteral("There is not enough disk space to download the update."))
                                        : updaterError(UpdaterErrorCode::downloadFailed, QStringLiteral("The update could not be saved."));
                return false;
            }
            if (!cycle_->silent) driver_.downloadReceived(quint64(data.size()));
            return true;
        },
        [this, id] {
            if (current(id))
                cycle_->stopError = updaterError(UpdaterErrorCode::downloadFailed,
                                                 QStringLiteral("The update is larger than the update feed states, so its download was stopped."));
        },
        [this, id](qint64 length) {
            if (current(id) && !cycle_->silent) driver_.downloadExpectedLength(quint64(length));
        });
    connect(c.reply, &QNetworkReply::finished, this, [this, id] { downloadFinished(id); });
}

// The tests run from the transfer to the file: a stop of our own, the network, the status, then
// the size. Only a file of exactly the stated length goes on to verifyAndStage().
void FeedUpdater::downloadFinished(quint64 id) {
    if (!current(id)) return;
    QNetworkReply* reply = cycle_->reply;
    cycle_->reply = nullptr;
    reply->deleteLater();
    if (cycle_->stopError) {
        fail(*cycle_->stopError);
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        fail(networkError(reply));
        return;
    }
    if (status != 200) {
        fail(updaterError(UpdaterErrorCode::downloadFailed,
                   QStringLiteral("The update could not be downloaded (the server answered %1).").arg(status)));
        return;
    }
    const QByteArray rest = reply->readAll();
    // Checked before writing: with 1000 bytes stated, 990 received and 20 left over, 1010 is
    // refused and the file stays at 990.
    if (cycle_->received + rest.size() > cycle_->item->length) {
        fail(updaterError(UpdaterErrorCode::downloadFailed,
                          QStringLiteral("The update is larger than the update feed states, so its download was stopped.")));
        return;
    }
    if (!rest.isEmpty() && cycle_->file->write(rest) != rest.size()) {
        fail(updaterError(UpdaterErrorCode::noSpace, QStringLiteral("There is not enough disk space to download the update.")));
        return;
    }
    // Closing flushes buffered bytes, so the size read below is the real one.
    cycle_->file->close();
    // A download that stopped short is a lost connection, however the transfer happened to end.
    if (cycle_->file->size() < cycle_->item->length) {
        fail(updaterError(UpdaterErrorCode::connectionLost, QStringLiteral("The update did not download completely.")));
        return;
    }
    if (cycle_->file->size() != cycle_->item->length) {
        fail(updaterError(UpdaterErrorCode::downloadFailed, QStringLiteral("The update is not the size the feed states.")));
        return;
    }
    verifyAndStage(id);
}

// Reads the whole archive into memory; the maxArchiveBytes test in download() is what bounds that.
void FeedUpdater::verifyAndStage(quint64 id) {
    Cycle& c = *cycle_;
    QFile archive(c.file->fileName());
    const bool readable = archive.open(QIODevice::ReadOnly);
    const QByteArray bytes = readable ? archive.readAll() : QByteArray();
    archive.close();
    // The signed message is built from the version as well as the bytes, and an unreadable file
    // counts as invalid without calling verify().
    const bool valid =
        readable && ed25519::verify(config_.publicKey, UpdateFeed::signedMessage(c.item->version, bytes), c.item->signature);
    if (!valid) {
        QFile::remove(c.file->fileName());
        fail(updaterError(UpdaterErrorCode::badSignature, c.item->signature.isEmpty()
                                                       ? QStringLiteral("The update is not signed, so it was deleted.")
                                                       : QStringLiteral("The update's signature is not valid, so it was deleted.")));
        return;
    }
    if (!c.silent) driver_.extractionStarted();
    // Unpacking takes seconds for a whole tree: it runs on a worker thread of its own, and its progress and
    // result come back to this thread as queued calls. The destructor waits for it, so they never outlive
    // this object; a call that arrives after the cycle ended finds another id and does nothing.
    const bool silent = c.silent;
    // Assigning to a std::thread that is still joinable ends the program, so an earlier worker is
    // waited for, on this thread.
    if (worker_.joinable()) worker_.join();
    // The worker unpacks the very bytes checked above: the file is not read again.
    worker_ = std::thread([this, id, silent, tree = tree_, archive = bytes]() mutable {
        CrashReporter::protectThisThread();
        // The progress function is called during the unpacking on the worker; only the queued call
        // reaches driver_, on this object's thread.
        auto staged = tree.stage(archive, [this, id, silent](double fraction) {
            if (silent) return;
            QMetaObject::invokeMethod(this, [this, id, fraction] {
                if (current(id)) driver_.extractionProgress(fraction);
            }, Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(this, [this, id, staged] { stagingFinished(id, staged); }, Qt::QueuedConnection);
    });
}

void FeedUpdater::stagingFinished(quint64 id, const std::expected<void, UpdaterError>& staged) {
    if (worker_.joinable()) worker_.join();
    if (!current(id)) return;
    cycle_->file.reset();
    cycle_->folder.reset();
    if (!staged) {
        fail(staged.error());
        return;
    }
    cycle_->phase = Cycle::Phase::ready;
    // A copy, because the delegate's callback may end the cycle while the item is still in use.
    const UpdateFeedItem item = *cycle_->item;
    if (cycle_->silent) {
        // True means that the delegate keeps the callback and installs when it chooses; false
        // relaunches now, unless the callback has already run and ended the cycle.
        const bool waits = delegate_.updateReadyOnQuit(item, [this, id] {
            if (current(id)) install(id);
        });
        if (!waits && current(id)) relaunch(id);
        return;
    }
    driver_.readyToInstallAndRelaunch([this, id](UpdateUserChoice choice) {
        if (!current(id)) return;
        if (choice == UpdateUserChoice::install) relaunch(id);
        else endCycle();
    });
}

// Asks the delegate first: if it holds the relaunch, the callback installs later; if not,
// installation follows at once. Both ways test the id, since the delegate may have acted before
// returning.
void FeedUpdater::relaunch(quint64 id) {
    const UpdateFeedItem item = *cycle_->item;
    const bool held = delegate_.holdRelaunch(item, [this, id] {
        if (current(id)) install(id);
    });
    if (!held && current(id)) install(id);
}

void FeedUpdater::install(quint64 id) {
    // The phase test lets an install run once, although several callbacks may ask for it, such as
    // the one for quitting and the one for a held relaunch.
    if (!current(id) || cycle_->phase != Cycle::Phase::ready) return;
    cycle_->phase = Cycle::Phase::installing;
    driver_.installing(false, [] {});
    if (const auto swapped = tree_.swap(); !swapped) {
        fail(swapped.error());
        return;
    }
    const QString program = QDir(tree_.root()).filePath(config_.executable);
    // After the swap this path leads to the new version's program. If it cannot be started, a
    // rollback is tried before the failure is told, and its result picks the wording.
    if (!QProcess::startDetached(program, config_.relaunchArguments, tree_.root())) {
        const auto undone = tree_.rollBack();
        fail(updaterError(UpdaterErrorCode::relaunchFailed,
                   undone ? QStringLiteral("The new version could not be started, so the update was undone.")
                          : QStringLiteral("The new version could not be started.")));
        return;
    }
    driver_.installedAndRelaunched(true, [] {});
    endCycle();
    if (config_.quit) config_.quit();
}

void FeedUpdater::fail(const UpdaterError& e) {
    // The old tree is untouched by every failure: only the download and the staging folder go.
    cycle_.reset();
    tree_.discardStaged();
    delegate_.cycleEnded(e);
    // The driver may answer late, so its callback dismisses only if no newer cycle has begun in
    // the meantime.
    driver_.updaterFailed(e, [this] {
        if (!cycle_) driver_.dismissInstallation();
    });
}

void FeedUpdater::endCycle() {
    // Once installing, the staged tree has been swapped in, so it is not discarded. The phase is
    // read before reset(), which destroys it.
    const bool staged = cycle_ && cycle_->phase != Cycle::Phase::installing;
    cycle_.reset();
    if (staged) tree_.discardStaged();
    driver_.dismissInstallation();
}

}  // namespace orvelle::platform
