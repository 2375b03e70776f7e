/*
 * Mounts a FUSE file system on a scratch folder and leaves calls on it unanswered, so that they
 * hang. The constructor mounts it and starts a thread that reads the kernel's requests. The thread
 * ends on release, when the bound runs out or on an error, and closes the device, which makes the
 * held calls fail. The destructor releases, joins the thread and only then unmounts.
 */
#include "testing/HangingFolder.h"

#include <QDir>
#include <QFile>

#include <linux/fuse.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace orvelle::testing {

namespace {

QString lastError(const char* what) { return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)); }

}  // namespace

HangingFolder::HangingFolder(std::chrono::milliseconds bound) {
    path_ = scratch_.filePath(QStringLiteral("hung"));
    if (!scratch_.isValid() || !QDir().mkpath(path_)) {
        failure_ = QStringLiteral("no folder to mount on");
        return;
    }
    device_ = ::open("/dev/fuse", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (device_ < 0) {
        failure_ = lastError("/dev/fuse");
        return;
    }
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    // The rootmode is octal: 40000 says that the root is a folder.
    const QByteArray options = "fd=" + QByteArray::number(device_) + ",rootmode=40000,user_id=" +
                               QByteArray::number(::getuid()) + ",group_id=" + QByteArray::number(::getgid());
    if (stop_ < 0 || ::mount("orvelle-hanging", QFile::encodeName(path_).constData(), "fuse", MS_NOSUID | MS_NODEV,
                             options.constData()) != 0) {
        // The message is made before the close below, which could change errno.
        failure_ = lastError("mount");
        ::close(device_);
        device_ = -1;
        return;
    }
    mounted_ = true;
    server_ = std::thread([this, until = std::chrono::steady_clock::now() + bound] { serve(until); });
}

HangingFolder::~HangingFolder() {
    release();
    // The thread still polls stop_, so it must have ended before stop_ is closed.
    if (server_.joinable()) server_.join();
    if (mounted_) ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    if (stop_ >= 0) ::close(stop_);
}

void HangingFolder::release() {
    // Nothing reads the counter back, so stop_ stays readable: a release before the thread first
    // polls is not lost, and a second one changes nothing.
    if (stop_ >= 0) (void)::eventfd_write(stop_, 1);
}

void HangingFolder::serve(std::chrono::steady_clock::time_point until) {
    // The kernel's first call sets the mount up and is answered, so that the calls after it reach us
    // (and are counted); those are never answered.
    std::vector<char> buffer(FUSE_MIN_READ_BUFFER * 16);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        // Built anew each round with revents at 0, so after an interrupted poll the checks below
        // find nothing and the loop goes round again.
        pollfd waits[] = {{.fd = device_, .events = POLLIN, .revents = 0}, {.fd = stop_, .events = POLLIN, .revents = 0}};
        if (::poll(waits, 2, int(left.count())) < 0 && errno != EINTR) break;
        if (waits[1].revents) break;
        if (!(waits[0].revents & POLLIN)) continue;
        const ssize_t got = ::read(device_, buffer.data(), buffer.size());
        // Without the cast, the -1 of a failed read would be compared as a huge unsigned number
        // and pass for a full header.
        if (got < ssize_t(sizeof(fuse_in_header))) continue;
        fuse_in_header call;
        std::memcpy(&call, buffer.data(), sizeof call);
        if (call.opcode != FUSE_INIT) {
            // An interrupt is about an earlier call, so it does not count as another one held.
            if (call.opcode != FUSE_INTERRUPT) ++held_;
            continue;
        }
        struct {
            fuse_out_header header;
            fuse_init_out init;
        } reply{};
        // The kernel finds the waiting request by unique and refuses an answer whose len is not
        // the number of bytes written.
        reply.header = {.len = sizeof reply, .error = 0, .unique = call.unique};
        reply.init.major = FUSE_KERNEL_VERSION;
        reply.init.minor = FUSE_KERNEL_MINOR_VERSION;
        reply.init.max_readahead = 4096;
        reply.init.max_background = 16;
        reply.init.congestion_threshold = 12;
        reply.init.max_write = 4096;
        reply.init.time_gran = 1;
        if (::write(device_, &reply, sizeof reply) != ssize_t(sizeof reply)) break;
    }
    // The last end of the file system closed: the kernel ends the mount, and every call held fails.
    ::close(device_);
    device_ = -1;
}

}  // namespace orvelle::testing
