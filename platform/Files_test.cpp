/*
 * Runs the file functions on real files, with a fresh QTemporaryDir per test so that tests share
 * none. Besides results, the tests check what stays on disk: permission bits, leftover temporaries
 * and old content after a failed write. Failures are provoked through the system itself, with a
 * file-size limit, a procfs file and special files from the testing helpers. Calls on those
 * special files run under a time limit, so blocking shows up as a failed assertion.
 */
#include "platform/Files.h"

#include "testing/HostileFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvelle::platform;

TEST(Files, AtomicWriteMakesAPrivateFileAndLeavesNoTemporary) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.bin");
    ASSERT_TRUE(writeFileAtomically(path, "one"));
    // The first write covers a missing target, this one the replacement of an existing file.
    ASSERT_TRUE(writeFileAtomically(path, "two"));
    EXPECT_EQ(*readWholeFile(path), QByteArray("two"));
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // QDir::Hidden matters: the temporary's name starts with a dot, so a plain listing would miss
    // a leftover.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.bin"});
}

TEST(Files, FailedWriteLeavesTheOldFileWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath("h.bin");
    ASSERT_TRUE(writeFileAtomically(path, "old"));
    // A file-size limit makes the write fail part-way, for root as for anyone.
    struct rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Passing the limit raises SIGXFSZ, which kills the process by default. Ignored, it lets
    // write() fail with EFBIG instead.
    auto previous = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Lowers only the soft limit, so the saved one can be restored. Of the 1000 bytes, 4 fit
    // before writeAll() fails.
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto r = writeFileAtomically(path, QByteArray(1000, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previous);
    // Checked only after limit and signal handler are restored, because a failing ASSERT leaves
    // the test at once.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, FileError::Kind::other);
    EXPECT_EQ(*readWholeFile(path), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"h.bin"});
}

TEST(Files, ReadTellsMissingFromUnreadable) {
    QTemporaryDir dir;
    EXPECT_EQ(readWholeFile(dir.filePath("none")).error().kind, FileError::Kind::notFound);
    // A folder can be opened, but is reported as EISDIR, which maps to other.
    EXPECT_EQ(readWholeFile(dir.path()).error().kind, FileError::Kind::other);
    EXPECT_EQ(removeFile(dir.filePath("none")).error().kind, FileError::Kind::notFound);
}

TEST(Files, CreateFoldersMakesParents) {
    QTemporaryDir dir;
    ASSERT_TRUE(createFolders(dir.filePath("x/y/z")));
    EXPECT_TRUE(QFileInfo(dir.filePath("x/y/z")).isDir());
    ASSERT_TRUE(createFolders(dir.filePath("x/y/z")));
    ASSERT_TRUE(writeFileAtomically(dir.filePath("f"), "x"));
    // Here mkdir answers EEXIST, which createFolders() lets through; its final isDir() check then
    // fails with ENOTDIR.
    EXPECT_FALSE(createFolders(dir.filePath("f")));
}

// Files a shared folder holds are read only when they are regular files, never past their bound, and
// without waiting on a pipe or device put in their place.
TEST(Files, BoundedReadTakesOnlyRegularFilesWithinTheirBound) {
    QTemporaryDir dir;
    const QString small = dir.filePath("small");
    ASSERT_TRUE(writeFileAtomically(small, QByteArray(100, 'x')));
    ASSERT_EQ(::symlink(QFile::encodeName(small).constData(), QFile::encodeName(dir.filePath("link")).constData()), 0);
    EXPECT_EQ(readRegularFile(small, 100), QByteArray(100, 'x')) << "exactly at its bound";
    EXPECT_EQ(readRegularFile(dir.filePath("link"), 100), QByteArray(100, 'x')) << "a link to a regular file is followed";
    EXPECT_EQ(readRegularFile(dir.filePath("none"), 100).error().kind, FileError::Kind::notFound);
    EXPECT_EQ(readRegularFile(small, 99).error().kind, FileError::Kind::tooLarge);
    EXPECT_EQ(readRegularFile(dir.path(), 100).error().kind, FileError::Kind::notRegular);
    // A regular file whose size said 0 when it was opened and that is longer when read: grown past its bound.
    ASSERT_EQ(::symlink("/proc/self/maps", QFile::encodeName(dir.filePath("grows")).constData()), 0);
    // The reported size 0 passes the first check. readOpened() then grows its buffer from 1 byte
    // to 65 and stops once it is full, one past the bound.
    auto grown = readRegularFile(dir.filePath("grows"), 64);
    ASSERT_FALSE(grown);
    EXPECT_EQ(grown.error().kind, FileError::Kind::tooLarge);
    EXPECT_TRUE(grown.error().description.contains("grew past 64 bytes")) << grown.error().description.toStdString();

    for (const auto& hostile : orvelle::testing::hostileFiles()) {
        SCOPED_TRACE(hostile.name);
        const QString path = dir.filePath(QString("hostile-%1").arg(int(hostile.kind)));
        ASSERT_TRUE(orvelle::testing::makeHostileFile(path, hostile.kind));
        // Starts as an error of kind other, so a call that never assigned `read` could not pass
        // for a notRegular refusal.
        std::expected<QByteArray, FileError> read = std::unexpected(FileError{FileError::Kind::other, 0, {}});
        ASSERT_TRUE(orvelle::testing::returnsWithin([&] { read = readRegularFile(path, 1024); }, std::chrono::seconds(5), path))
            << "blocked";
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind, FileError::Kind::notRegular);
        // Both ways of refusing, ENXIO from open() and the file-type check after it, end in these
        // words.
        EXPECT_TRUE(read.error().description.endsWith("not a regular file")) << read.error().description.toStdString();
        // Nor is anything written into it.
        std::expected<void, FileError> appended;
        ASSERT_TRUE(orvelle::testing::returnsWithin([&] { appended = appendToRegularFile(path, "entry\n"); },
                                                    std::chrono::seconds(5), path))
            << "blocked";
        // A default-constructed `appended` means success, so this holds only if the call really
        // stored an error.
        ASSERT_FALSE(appended);
        EXPECT_EQ(appended.error().kind, FileError::Kind::notRegular);
    }

    ASSERT_TRUE(appendToRegularFile(dir.filePath("made"), "one\n"));
    ASSERT_TRUE(appendToRegularFile(dir.filePath("made"), "two\n"));
    // Two appends of 4 bytes make 8, exactly the bound, and show that the second did not overwrite
    // the first.
    EXPECT_EQ(readRegularFile(dir.filePath("made"), 8), QByteArray("one\ntwo\n"));
}
