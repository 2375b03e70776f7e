/*
 * Checks the crash report from both ends: parsing its text, and a real crash that writes one. The
 * parsing and pickup tests work on literal text and a temporary folder. The last test runs itself
 * again in a child process, which overflows a thread's stack; the parent then reads the file the
 * child left, whose path it passed in an environment variable.
 */
#include "platform/CrashReporter.h"

#include "platform/Files.h"
#include "testing/ChildTest.h"
#include "testing/QtPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <thread>

using namespace orvelle::platform;

TEST(CrashReporter, ReadsOnlyWholeReports) {
    const auto report = CrashReporter::parse("orvelle-crash 1\nsignal 6\ntime_ms 1760000000123\nbuild 812\n");
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->signal, 6);
    EXPECT_EQ(report->at.toMSecsSinceEpoch(), 1760000000123);
    EXPECT_EQ(report->appBuild, "812");
    // An unreadable signal only leaves that field unset; the report still counts, because its time
    // could be read.
    const auto noSignal = CrashReporter::parse("orvelle-crash 1\nsignal x\ntime_ms 5\nbuild \n");
    ASSERT_TRUE(noSignal.has_value());
    EXPECT_EQ(noSignal->signal, std::nullopt);
    EXPECT_EQ(noSignal->appBuild, "");
    // Refused are texts without the header line, and a header whose time is missing or unreadable.
    // The ELF literal is split because its E would otherwise be read as part of the hex escape.
    for (const char* bad : {"", "\x7f" "ELF", "orvelle-crash 1\nsignal 11\n", "signal 11\ntime_ms 5\n",
                            "orvelle-crash 1\ntime_ms later\n"})
        EXPECT_EQ(CrashReporter::parse(bad), std::nullopt) << bad;
}

TEST(CrashReporter, APreviousReportIsTakenOnce) {
    QTemporaryDir dir;
    const QString path = dir.filePath("crash.report");
    EXPECT_EQ(CrashReporter::takePrevious(path), std::nullopt);
    ASSERT_TRUE(writeFileAtomically(path, "orvelle-crash 1\nsignal 11\ntime_ms 1000\nbuild 7\n"));
    ASSERT_TRUE(CrashReporter::takePrevious(path).has_value());
    EXPECT_EQ(CrashReporter::takePrevious(path), std::nullopt);
    // A clean run leaves an empty file behind: nothing to report.
    ASSERT_TRUE(CrashReporter::install(path, "8"));
    CrashReporter::uninstall();
    EXPECT_TRUE(fileExists(path));
    EXPECT_EQ(CrashReporter::takePrevious(path), std::nullopt);
    EXPECT_FALSE(CrashReporter::install(dir.filePath("missing/folder/crash.report"), "8"));
}

namespace {
// Each frame keeps a page of its own alive, so the recursion runs into the guard page of the thread's stack.
int descend(int depth) {
    if (depth < 0) return 0;  // never: the stack ends long before
    volatile char frame[4096];
    frame[depth % sizeof frame] = char(depth);
    // Reading the frame after the call returns keeps the recursion from being turned into a loop.
    return descend(depth + 1) + frame[0];
}
}  // namespace

TEST(CrashReporter, StackOverflowOnAnotherThreadLeavesAReport) {
    if (orvelle::testing::isChildTest()) {
        struct rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ASSERT_TRUE(CrashReporter::install(qEnvironmentVariable("ORVELLE_CRASH_REPORT"), "812"));
        std::thread([] {
            // Has to run on the thread that will overflow, before it does.
            CrashReporter::protectThisThread();
            descend(0);
        }).join();
        // Reached only if the overflow did not kill the child; the parent then fails on the exit
        // code.
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("crash.report");
    const auto child = orvelle::testing::runTestInChild("CrashReporter.StackOverflowOnAnotherThreadLeavesAReport",
                                                        {{"ORVELLE_CRASH_REPORT", path}});
    ASSERT_EQ(child.exitCode, -1) << child.output.toStdString();  // a crash, not an exit
    const auto report = CrashReporter::takePrevious(path);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->signal, SIGSEGV);
    EXPECT_EQ(report->appBuild, "812");
}
