#pragma once

#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace orvelle::testing {

// A folder on a mount that hangs, as one on a network share whose server went away does: a file system
// of the test's own (FUSE) that takes every call (a look at the folder, an open, a write) and answers
// none, until `release` ends the mount; the calls held then fail, and so do later ones. Mounting takes
// the right to mount (root in the test session); without it `failure` says why.
class HangingFolder {
public:
    // Released on its own `bound` after it was made at the latest: a thread caught in it (the window's,
    // when work was not put aside) gets free and the test ends.
    explicit HangingFolder(std::chrono::milliseconds bound = std::chrono::seconds(5));
    ~HangingFolder();
    HangingFolder(const HangingFolder&) = delete;
    HangingFolder& operator=(const HangingFolder&) = delete;

    const std::optional<QString>& failure() const { return failure_; }
    const QString& path() const { return path_; }
    // How many calls reached the folder (and wait there, until it is released).
    int heldCalls() const { return held_; }
    void release();

private:
    void serve(std::chrono::steady_clock::time_point until);

    QTemporaryDir scratch_;
    QString path_;
    std::optional<QString> failure_;
    int device_ = -1;  // the mount's end of the file system; closing it ends the mount
    int stop_ = -1;    // an eventfd that tells the server to release it
    bool mounted_ = false;
    std::atomic<int> held_ = 0;
    std::thread server_;
};

}  // namespace orvelle::testing
