#include "platform/FolderWatch.h"

#include <QDir>
#include <QEventLoop>
#include <QFileSystemWatcher>
#include <QScopeGuard>

#include <mutex>
#include <thread>

namespace orvelle::platform {

// The calls that cross between the threads go by name and carry nothing: what they need is handed over
// under the mutex, which the thread checker sees (Qt's event queue is invisible to it).
struct FolderWatch::Shared {
    std::mutex mutex;
    FolderWatch* owner = nullptr;  // cleared (under the mutex) when the watch goes
    QEventLoop* loop = nullptr;    // the thread's, while it may be told to end
    bool pending = false;          // a change is on its way to the owner
};

FolderWatch::FolderWatch(QString folder, QStringList fileNames, QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()) {
    shared_->owner = this;
    std::thread([shared = shared_, folder = std::move(folder), fileNames = std::move(fileNames)] {
        watch(shared, folder, fileNames);
    }).detach();
}

FolderWatch::~FolderWatch() {
    std::lock_guard lock(shared_->mutex);
    shared_->owner = nullptr;
    if (shared_->loop) QMetaObject::invokeMethod(shared_->loop, "quit", Qt::QueuedConnection);
}

void FolderWatch::deliver() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->pending = false;
    }
    emit changed();
}

void FolderWatch::watch(const std::shared_ptr<Shared>& shared, const QString& folder, const QStringList& fileNames) {
    QEventLoop loop;  // first: it gives this thread the event dispatcher the watcher's notifier needs
    QFileSystemWatcher watcher;
    {
        std::lock_guard lock(shared->mutex);
        if (!shared->owner) return;
        shared->loop = &loop;
    }
    const auto leave = qScopeGuard([&shared] {
        std::lock_guard lock(shared->mutex);
        shared->loop = nullptr;
    });
    // Each lookup may hang for as long as the mount does; an owner gone meanwhile has queued the end.
    if (!watcher.addPath(folder)) return;
    QStringList files;
    for (const QString& name : fileNames) files.push_back(QDir(folder).filePath(name));
    const auto watchFiles = [&watcher, files] {
        for (const QString& file : files)
            if (!watcher.files().contains(file)) watcher.addPath(file);  // fails while it is absent
    };
    watchFiles();
    const auto changed = [&shared, watchFiles] {
        watchFiles();
        std::lock_guard lock(shared->mutex);
        if (shared->owner && !std::exchange(shared->pending, true))
            QMetaObject::invokeMethod(shared->owner, "deliver", Qt::QueuedConnection);
    };
    connect(&watcher, &QFileSystemWatcher::fileChanged, &watcher, changed);
    connect(&watcher, &QFileSystemWatcher::directoryChanged, &watcher, changed);
    loop.exec();
}

}  // namespace orvelle::platform
