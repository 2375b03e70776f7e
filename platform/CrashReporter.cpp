/*
 * Writes a small text report when a fatal signal arrives and reads it back on a later launch.
 * install() opens the report file, fills the globals and registers the handler, which formats its
 * lines from those globals and writes them through the open descriptor. parse() reads the same
 * format: the magic line, then one key and value per line. As install() truncates the file,
 * takePrevious() has to run before it for the same path.
 */
#include "platform/CrashReporter.h"

#include "platform/Files.h"

#include <QFile>
#include <QList>
#include <QTimeZone>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

namespace orvelle::platform::CrashReporter {

namespace {

constexpr std::array<int, 7> fatalSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
constexpr char magic[] = "orvelle-crash 1\n";

// Everything the handler touches is set up before it can run.
int reportFD = -1;
// Read together with buildLength, which bounds the text: a shorter build from a later install()
// may leave old bytes behind it.
char buildText[64] = {};
std::size_t buildLength = 0;
// The first thread to set this writes the report; a second fatal signal, nested or on another
// thread, skips the writing and goes straight to raise().
std::atomic<bool> handling{false};
struct sigaction previousActions[fatalSignals.size()];
bool installed = false;
constexpr std::size_t alternateStackSize = 64 * 1024;
alignas(16) char alternateStack[alternateStackSize];  // the main thread's

// Fixed storage, since the handler must not allocate. Text past 256 bytes is dropped; a report
// with the longest build text takes about 120.
struct Buffer {
    char bytes[256];
    std::size_t used = 0;
    void add(const char* s, std::size_t n) {
        for (std::size_t i = 0; i < n && used < sizeof bytes; ++i) bytes[used++] = s[i];
    }
    void add(const char* s) { add(s, std::strlen(s)); }
    void addNumber(long long n) {
        char digits[24];
        std::size_t count = 0;
        const bool negative = n < 0;
        // Negated as unsigned, so that the lowest long long does not overflow.
        unsigned long long u = negative ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
        // Digits come out lowest first and are added in reverse: 139 is stored as 9, 3, 1. The
        // body runs once even for 0, which gives "0".
        do {
            digits[count++] = char('0' + u % 10);
            u /= 10;
        } while (u > 0);
        if (negative) add("-", 1);
        while (count > 0) add(&digits[--count], 1);
    }
};

void onFatalSignal(int signal, siginfo_t*, void*) {
    if (!handling.exchange(true) && reportFD >= 0) {
        Buffer b;
        b.add(magic);
        b.add("signal ");
        b.addNumber(signal);
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        b.add("\ntime_ms ");
        b.addNumber(static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
        b.add("\nbuild ");
        b.add(buildText, buildLength);
        b.add("\n");
        std::size_t written = 0;
        // A write may take only part of the bytes, so the rest is offered again from where it
        // stopped.
        while (written < b.used) {
            const ssize_t n = ::write(reportFD, b.bytes + written, b.used - written);
            if (n <= 0) break;
            written += std::size_t(n);
        }
        ::fsync(reportFD);
    }
    // The handler was reset on entry (SA_RESETHAND): the signal's default action ends the process.
    ::raise(signal);
}

// A signal stack lives per thread and only the thread itself can set one; without it, a thread overflowing
// its own stack dies without a report.
class ThreadSignalStack {
public:
    ThreadSignalStack() {
        stack_t current{};
        // A stack set already (the main thread's, or a sanitizer's own) stays.
        if (::sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
        void* memory = ::mmap(nullptr, alternateStackSize, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED) return;
        stack_t stack{};
        stack.ss_sp = memory;
        stack.ss_size = alternateStackSize;
        if (::sigaltstack(&stack, nullptr) != 0) {
            ::munmap(memory, alternateStackSize);
            return;
        }
        // Set only once the stack is in use: after each early return it stays null, and the
        // destructor leaves alone a stack that is not ours.
        memory_ = memory;
    }
    ~ThreadSignalStack() {
        if (!memory_) return;
        // Switched off before the memory is unmapped, or a signal in between would run on freed
        // pages.
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(memory_, alternateStackSize);
    }
    ThreadSignalStack(const ThreadSignalStack&) = delete;
    ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

private:
    void* memory_ = nullptr;
};

}  // namespace

// The first call on a thread constructs the object, which does the work; later calls find it
// built.
void protectThisThread() {
    // Freed when the thread ends, however it ends.
    thread_local ThreadSignalStack stack;
}

}  // namespace orvelle::platform::CrashReporter

namespace orvelle::platform::CrashReporter {

std::optional<Report> parse(QByteArrayView text) {
    const QByteArray bytes = text.toByteArray();
    if (!bytes.startsWith(magic)) return std::nullopt;
    Report r;
    bool haveTime = false;
    // The magic line passes through here too, and like any unknown key it matches no branch.
    for (const QByteArray& line : bytes.split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space < 0) continue;
        // Cut at the first space only, so a build text with spaces stays whole: "build a b" gives
        // "a b".
        const QByteArray key = line.left(space), value = line.mid(space + 1);
        bool ok = false;
        if (key == "signal") {
            const qlonglong n = value.toLongLong(&ok);
            if (ok) r.signal = n;
        } else if (key == "time_ms") {
            const qlonglong ms = value.toLongLong(&ok);
            if (ok) {
                r.at = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
                haveTime = true;
            }
        } else if (key == "build") {
            r.appBuild = QString::fromUtf8(value);
        }
    }
    if (!haveTime) return std::nullopt;
    return r;
}

std::optional<Report> takePrevious(const QString& path) {
    auto bytes = readWholeFile(path);
    if (!bytes || bytes->isEmpty()) return std::nullopt;
    // Removed before parsing, so an unreadable report is not met again at the next launch.
    removeFile(path);
    return parse(*bytes);
}

bool install(const QString& path, const QString& appBuild) {
    // Without this, a second install() would save our own handler as the previous one.
    uninstall();
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    reportFD = fd;
    const QByteArray build = appBuild.toUtf8().left(sizeof buildText - 1);
    std::memcpy(buildText, build.constData(), std::size_t(build.size()));
    buildLength = std::size_t(build.size());
    // Descriptor, build text and this flag are ready before the handlers are registered below, as
    // a signal may arrive right after.
    handling = false;

    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = alternateStackSize;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action{};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < fatalSignals.size(); ++i) ::sigaction(fatalSignals[i], &action, &previousActions[i]);
    installed = true;
    return true;
}

void uninstall() {
    if (!installed) return;
    // Handlers go back before the descriptor closes, so ours does not write to a closed one.
    for (std::size_t i = 0; i < fatalSignals.size(); ++i) ::sigaction(fatalSignals[i], &previousActions[i], nullptr);
    installed = false;
    if (reportFD >= 0) ::close(reportFD);
    reportFD = -1;
}

}  // namespace orvelle::platform::CrashReporter
