#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <vector>

namespace orvelle::testing {

// What a shared folder may hold where a file of ours goes: a pipe nobody writes to (a hung mount's
// stand-in), a link to an endless device, a socket.
struct HostileFile {
    enum class Kind { fifo, linkToDevZero, socket };
    const char* name;
    Kind kind;
};
const std::vector<HostileFile>& hostileFiles();
// Makes one at `path`; false when it could not.
bool makeHostileFile(const QString& path, HostileFile::Kind kind);

// Whether process `pid` holds a whole-file lock (flock), or (`waiting`) waits for one, as /proc/locks
// lists them: how a test sees that a process is stuck on another's lock.
bool listsFlock(qint64 pid, bool waiting);

// Runs `call` on a thread of its own and waits for it at most `bound`. A call that is still blocked then
// on the FIFO at `fifo` (reading or writing it) is let go by opening the FIFO's other end, and the
// answer is false: the call blocked.
bool returnsWithin(const std::function<void()>& call, std::chrono::milliseconds bound, const QString& fifo = {});

}  // namespace orvelle::testing
