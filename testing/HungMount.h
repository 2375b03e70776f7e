#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

namespace orvelle::testing {

// A mount that hangs, as a network mount whose server is gone does: a file system served from this
// process (FUSE) that answers nothing once it is up, so every lookup below its root (a stat, an open, an
// inotify watch) waits until the mount is let go, and then fails. Mounting needs root; `error()` says
// why it could not be made.
class HungMount {
public:
    HungMount();
    ~HungMount();  // lets go and unmounts
    HungMount(const HungMount&) = delete;
    HungMount& operator=(const HungMount&) = delete;

    bool isMounted() const { return serving_.joinable(); }
    const QString& error() const { return error_; }
    // Its root: whatever is looked up below it waits.
    QString path() const { return dir_.path(); }
    // The names looked up in the root so far, each by a caller that waits (or waited) for the answer.
    QStringList lookups() const;
    // Lets every waiting caller go: at once, or after `delay` (for a test whose fault would otherwise
    // wait for good).
    void release() { releaseAfter(std::chrono::milliseconds(0)); }
    void releaseAfter(std::chrono::milliseconds delay);

private:
    void serve();

    QTemporaryDir dir_;
    QString error_;
    int device_ = -1;  // the mount's end of the connection: closed, every waiting lookup fails
    int wake_ = -1;    // tells the server that a release time was set
    mutable std::mutex mutex_;
    QStringList lookups_;
    std::optional<std::chrono::steady_clock::time_point> releaseAt_;
    std::thread serving_;
};

}  // namespace orvelle::testing
