#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace orvelle::platform {

// Tells when a folder, or one of the named files in it, changes; a file that appears later is watched
// from then on. The folder may sit on a mount that hangs, where even a lookup of its path never returns:
// it is looked up and watched only on a thread of its own (with an event loop, for the notifier),
// never on the owner's, and `changed` comes back as a queued call on the thread that made the watch.
// Destroying the watch never waits: its thread is told to end, and one stuck in a lookup ends by itself
// once that returns. A folder that cannot be watched (absent, say) tells nothing.
class FolderWatch : public QObject {
    Q_OBJECT
public:
    FolderWatch(QString folder, QStringList fileNames, QObject* parent = nullptr);
    ~FolderWatch() override;

signals:
    void changed();

private:
    struct Shared;
    static void watch(const std::shared_ptr<Shared>& shared, const QString& folder, const QStringList& fileNames);
    Q_INVOKABLE void deliver();

    std::shared_ptr<Shared> shared_;
};

}  // namespace orvelle::platform
