/*
 * Mounts a FUSE file system on a temporary folder and serves it from a thread that answers only
 * the kernel's opening request. Later requests stay unanswered, and names looked up in the root
 * are recorded. A release time, guarded by the mutex and announced through an eventfd, ends the
 * serving loop; the thread then closes the device, which fails the callers still waiting.
 */
#include "testing/HungMount.h"

#include <QFile>

#include <cstring>
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace orvelle::testing {

HungMount::HungMount() {
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder for the mount");
        return;
    }
    device_ = ::open("/dev/fuse", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (device_ < 0) {
        error_ = QStringLiteral("/dev/fuse could not be opened: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    const QByteArray options = QStringLiteral("fd=%1,rootmode=40000,user_id=%2,group_id=%3")
                                   .arg(device_).arg(::getuid()).arg(::getgid()).toLatin1();
    if (::mount("hung", QFile::encodeName(dir_.path()).constData(), "fuse.hung", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        // The message is built before the device is closed, because close may change errno.
        error_ = QStringLiteral("needs the right to mount (root): %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(std::exchange(device_, -1));
        return;
    }
    // The eventfd has to exist before the thread starts, since serve polls it from its first
    // round.
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    serving_ = std::thread([this] { serve(); });
}

HungMount::~HungMount() {
    // Without a thread the constructor gave up early and left no mount or open descriptor behind.
    if (!isMounted()) return;
    release();
    // The thread uses wake_ and closes device_ itself, so it must have ended before wake_ is
    // closed.
    serving_.join();
    ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    ::close(wake_);
}

QStringList HungMount::lookups() const {
    std::lock_guard lock(mutex_);
    return lookups_;
}

void HungMount::releaseAfter(std::chrono::milliseconds delay) {
    if (!isMounted()) return;
    {
        std::lock_guard lock(mutex_);
        const auto at = std::chrono::steady_clock::now() + delay;
        // The earliest release time wins: after releaseAfter(5 s), a release() brings it forward
        // to now, while a later releaseAfter(10 s) changes nothing.
        if (releaseAt_ && *releaseAt_ <= at) return;
        releaseAt_ = at;
    }
    const uint64_t one = 1;
    (void)::write(wake_, &one, sizeof one);
}

// Answers the kernel's greeting, so that lookups reach it, and no request after it.
void HungMount::serve() {
    std::vector<char> buffer(1 << 17);  // more than the kernel's smallest read of a request
    for (;;) {
        int timeout = -1;
        {
            std::lock_guard lock(mutex_);
            if (releaseAt_) {
                const auto left = *releaseAt_ - std::chrono::steady_clock::now();
                if (left <= std::chrono::steady_clock::duration::zero()) break;
                // Rounded up, so that 0.4 ms left becomes a wait of 1 ms; rounding down would give
                // 0 and make the loop spin until the time came.
                timeout = int(std::chrono::ceil<std::chrono::milliseconds>(left).count());
            }
        }
        pollfd fds[] = {{device_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(fds, 2, timeout) < 0 && errno != EINTR) break;
        if (fds[1].revents & POLLIN) {
            // Reading resets the eventfd's counter; otherwise each later poll would return at
            // once. The new release time is picked up at the top of the loop.
            uint64_t count;
            (void)::read(wake_, &count, sizeof count);
        }
        if (!(fds[0].revents & POLLIN)) continue;
        const ssize_t n = ::read(device_, buffer.data(), buffer.size());
        if (n < ssize_t(sizeof(fuse_in_header))) continue;
        fuse_in_header in;
        std::memcpy(&in, buffer.data(), sizeof in);
        if (in.opcode == FUSE_INIT) {
            struct {
                fuse_out_header header;
                fuse_init_out init;
            } out{};
            // The kernel matches a reply to its request by `unique`, and `len` has to cover the
            // header and the body together.
            out.header = {.len = sizeof out, .error = 0, .unique = in.unique};
            out.init.major = FUSE_KERNEL_VERSION;
            out.init.minor = FUSE_KERNEL_MINOR_VERSION;
            out.init.max_write = 4096;
            out.init.time_gran = 1;
            (void)::write(device_, &out, sizeof out);
        } else if (in.opcode == FUSE_LOOKUP && in.nodeid == FUSE_ROOT_ID) {
            std::lock_guard lock(mutex_);
            // The name follows the request header as a null-terminated string. No reply is
            // written, so the caller keeps waiting.
            lookups_.push_back(QString::fromLocal8Bit(buffer.data() + sizeof in));
        }
    }
    ::close(std::exchange(device_, -1));
}

}  // namespace orvelle::testing
