#include "platform/Files.h"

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
    ASSERT_TRUE(writeFileAtomically(path, "two"));
    EXPECT_EQ(*readWholeFile(path), QByteArray("two"));
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.bin"});
}

TEST(Files, FailedWriteLeavesTheOldFileWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath("h.bin");
    ASSERT_TRUE(writeFileAtomically(path, "old"));
    // A file-size limit makes the write fail part-way, for root as for anyone.
    struct rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previous = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto r = writeFileAtomically(path, QByteArray(1000, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previous);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, FileError::Kind::other);
    EXPECT_EQ(*readWholeFile(path), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"h.bin"});
}

TEST(Files, ReadTellsMissingFromUnreadable) {
    QTemporaryDir dir;
    EXPECT_EQ(readWholeFile(dir.filePath("none")).error().kind, FileError::Kind::notFound);
    EXPECT_EQ(readWholeFile(dir.path()).error().kind, FileError::Kind::other);
    EXPECT_EQ(removeFile(dir.filePath("none")).error().kind, FileError::Kind::notFound);
}

TEST(Files, CreateFoldersMakesParents) {
    QTemporaryDir dir;
    ASSERT_TRUE(createFolders(dir.filePath("x/y/z")));
    EXPECT_TRUE(QFileInfo(dir.filePath("x/y/z")).isDir());
    ASSERT_TRUE(createFolders(dir.filePath("x/y/z")));
    ASSERT_TRUE(writeFileAtomically(dir.filePath("f"), "x"));
    EXPECT_FALSE(createFolders(dir.filePath("f")));
}
