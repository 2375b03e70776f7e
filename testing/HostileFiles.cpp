/*
 * Creates the awkward files a test puts where a regular file is expected, and detects blocking on
 * them. hostileFiles lists the kinds that makeHostileFile can make at a path; listsFlock searches
 * the kernel's lock table for a process; returnsWithin runs a call on a second thread and tries to
 * free it when it overruns its bound.
 */
#include "testing/HostileFiles.h"

#include <QFile>

#include <atomic>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include <cstring>

#include "testing/EventLoop.h"

namespace orvelle::testing {

const std::vector<HostileFile>& hostileFiles() {
    static const std::vector<HostileFile> all{{"a FIFO", HostileFile::Kind::fifo},
                                              {"a link to /dev/zero", HostileFile::Kind::linkToDevZero},
                                              {"a socket", HostileFile::Kind::socket}};
    return all;
}

bool makeHostileFile(const QString& path, HostileFile::Kind kind) {
    const QByteArray native = QFile::encodeName(path);
    switch (kind) {
    case HostileFile::Kind::fifo: return ::mkfifo(native.constData(), 0600) == 0;
    case HostileFile::Kind::linkToDevZero: return ::symlink("/dev/zero", native.constData()) == 0;
    case HostileFile::Kind::socket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The longest name accepted is one byte shorter than sun_path, so the zeroed address still
        // ends the copied name with a null byte.
        if (size_t(native.size()) >= sizeof address.sun_path) return false;
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0) ::close(fd);  // the socket file stays
        return bound;
    }
    }
    return false;
}

bool listsFlock(qint64 pid, bool waiting) {
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : locks.readAll().split('\n')) {
        // "1: FLOCK  ADVISORY  WRITE 4242 00:2a:17 0 EOF", a waiter with "->" before FLOCK.
        const QList<QByteArray> f = line.simplified().split(' ');
        const bool isWaiter = f.value(1) == "->";
        // The arrow moves the later fields along by one: the type and pid are fields 1 and 4 for a
        // holder, 2 and 5 for a waiter.
        const int at = isWaiter ? 1 : 0;
        if (isWaiter == waiting && f.value(at + 1) == "FLOCK" && f.value(at + 4).toLongLong() == pid) return true;
    }
    return false;
}

bool returnsWithin(const std::function<void()>& call, std::chrono::milliseconds bound, const QString& fifo) {
    // The thread shares ownership of the flag and has its own copy of `call`, because a detached
    // thread may still use both after this function has returned.
    auto returned = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([call, returned] {
        call();
        *returned = true;
    });
    if (waitOffTheLoopUntil([&] { return returned->load(); }, bound)) {
        thread.join();
        return true;
    }
    if (!fifo.isEmpty()) {
        // Both ends at once: a reader blocked in open() or read() gets its end of file, a writer its reader.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    // A call that ends during this second wait still counts as blocked. One that does not is
    // detached, since destroying a joinable std::thread ends the process.
    if (waitOffTheLoopUntil([&] { return returned->load(); }, std::chrono::seconds(5))) thread.join();
    else thread.detach();
    return false;
}

}  // namespace orvelle::testing
