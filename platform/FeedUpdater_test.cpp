#include "platform/Ed25519.h"
#include "platform/FeedUpdater.h"
#include "platform/InstallTree.h"
#include "platform/UpdateFeed.h"

#include "testing/QtPrinters.h"
#include "testing/UpdatePeer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

using namespace orvelle::platform;
using orvelle::testing::UpdatePeer;

TEST(Ed25519, SignsAndRefusesChangedBytesOrKeys) {
    const QByteArray priv = UpdatePeer::testPrivateKey();
    const QByteArray pub = UpdatePeer::testPublicKey();
    ASSERT_EQ(priv.size(), 32);
    EXPECT_EQ(ed25519::publicKeyOf(priv), pub);
    const QByteArray message = "archive bytes";
    const QByteArray signature = ed25519::sign(priv, message);
    EXPECT_TRUE(ed25519::verify(pub, message, signature));
    EXPECT_FALSE(ed25519::verify(pub, "archive bytez", signature));
    QByteArray flipped = signature;
    flipped[3] = char(flipped[3] ^ 1);
    EXPECT_FALSE(ed25519::verify(pub, message, flipped));
    EXPECT_FALSE(ed25519::verify(ed25519::publicKeyOf(QByteArray(32, 'k')), message, signature));
    EXPECT_FALSE(ed25519::verify(pub, message, {}));
    EXPECT_FALSE(ed25519::verify(QByteArray(32, 0), message, signature));
    EXPECT_FALSE(ed25519::verify({}, message, signature));
}

TEST(UpdateFeed, ReadsItemsAndPicksTheNewestAllowed) {
    const QByteArray xml = R"(<?xml version="1.0"?>
<updates>
  <item version="900" displayVersion="2.5" critical="true">
    <description>Faster</description>
    <archive url="https://dl.example/a.tar.gz" length="10" signature="AAEC"/>
  </item>
  <item version="950" displayVersion="2.6-beta" channel="beta">
    <archive url="https://dl.example/b.tar.gz" length="11"/>
  </item>
  <item version="1.4" displayVersion="odd"><archive url="https://dl.example/c.tar.gz" length="1"/></item>
  <item version="990" displayVersion="no archive"/>
  <other/>
</updates>)";
    const auto items = UpdateFeed::parse(xml);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 3);
    EXPECT_EQ(items->at(0).description, QString("Faster"));
    EXPECT_TRUE(items->at(0).critical);
    EXPECT_EQ(items->at(0).signature, QByteArray("\x00\x01\x02", 3));
    EXPECT_EQ(items->at(1).description, std::nullopt);

    EXPECT_EQ(UpdateFeed::newest(*items, {}, 812)->version, "900");
    EXPECT_EQ(UpdateFeed::newest(*items, {"beta"}, 812)->version, "950");
    EXPECT_EQ(UpdateFeed::newest(*items, {"Beta"}, 812)->version, "900");
    EXPECT_FALSE(UpdateFeed::newest(*items, {}, 900));     // not newer
    EXPECT_FALSE(UpdateFeed::newest(*items, {}, std::nullopt));  // unknown running build
    EXPECT_FALSE(UpdateFeed::parse("<rss/>"));
    EXPECT_FALSE(UpdateFeed::parse("<updates><item>"));
}

TEST(FeedUpdaterSources, HttpsOrLoopbackOnly) {
    EXPECT_TRUE(FeedUpdater::isAllowedSource(QUrl("https://dl.example/a")));
    EXPECT_TRUE(FeedUpdater::isAllowedSource(QUrl("http://127.0.0.1:8080/a")));
    EXPECT_TRUE(FeedUpdater::isAllowedSource(QUrl("http://localhost/a")));
    EXPECT_FALSE(FeedUpdater::isAllowedSource(QUrl("http://dl.example/a")));
    EXPECT_FALSE(FeedUpdater::isAllowedSource(QUrl("ftp://dl.example/a")));
    EXPECT_FALSE(FeedUpdater::isAllowedSource(QUrl("file:///tmp/a")));
}

namespace {
struct Entry {
    const char* name;
    int type = AE_IFREG;
    const char* symlink = nullptr;
    const char* hardlink = nullptr;
    int perm = 0644;
    QByteArray data = "bad";
};

QByteArray archiveOf(const std::vector<Entry>& entries) {
    QByteArray out(1 << 16, Qt::Uninitialized);
    size_t used = 0;
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    archive_write_open_memory(a, out.data(), size_t(out.size()), &used);
    for (const Entry& entry : entries) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, entry.name);
        if (!entry.hardlink) archive_entry_set_filetype(e, entry.type);
        archive_entry_set_perm(e, entry.perm);
        if (entry.symlink) archive_entry_set_symlink(e, entry.symlink);
        if (entry.hardlink) archive_entry_set_hardlink(e, entry.hardlink);
        const bool data = entry.type == AE_IFREG && !entry.symlink;
        archive_entry_set_size(e, data ? entry.data.size() : 0);
        archive_write_header(a, e);
        if (data) archive_write_data(a, entry.data.constData(), size_t(entry.data.size()));
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    out.truncate(qsizetype(used));
    return out;
}

QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
}  // namespace

TEST(InstallTree, RefusesEntriesOutsideTheTreeAndKeepsNothing) {
    QTemporaryDir scratch;
    const QString root = scratch.filePath("Orvelle");
    QDir().mkpath(root + "/bin");
    InstallTree tree(root);
    const QByteArray outside = QFile::encodeName(scratch.filePath("outside"));
    const QByteArray scratchPath = QFile::encodeName(scratch.path());
    QFile kept(scratch.filePath("outside"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("kept");
    kept.close();
    for (const auto& entries : std::vector<std::vector<Entry>>{
             {{"../escape"}},
             {{"/etc/escape"}},
             {{"bin/../../escape"}},
             {{"dev", AE_IFCHR}},
             // Hard links may only name what lies in the tree, also through a link unpacked just before.
             {{"bin/escape", AE_IFREG, nullptr, "../outside"}},
             {{"bin/escape", AE_IFREG, nullptr, outside.constData()}},
             {{"share", AE_IFLNK, scratchPath.constData()},
              {"bin/escape", AE_IFREG, nullptr, "share/outside"}},
         }) {
        SCOPED_TRACE(entries.back().name);
        const auto staged = tree.stage(archiveOf(entries), {});
        EXPECT_FALSE(staged);
        EXPECT_FALSE(tree.hasStaged());
        EXPECT_FALSE(QFileInfo::exists(scratch.filePath("escape")));
        EXPECT_EQ(read(scratch.filePath("outside")), "kept");
        EXPECT_EQ(QFileInfo(scratch.filePath("outside")).size(), 4);
    }
    // A link that points out of the tree unpacks as a link, and nothing is written through it: the
    // refusal names the cause.
    EXPECT_TRUE(tree.stage(archiveOf({{"share", AE_IFLNK, "/tmp"}}), {}));
    EXPECT_TRUE(QFileInfo(tree.stagingPath() + "/share").isSymLink());
    const QByteArray through = QFile::encodeName(scratch.path());
    const auto written = tree.stage(archiveOf({{"share", AE_IFLNK, through.constData()}, {"share/outside"}}), {});
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().description.contains("symlink")) << written.error().description.toStdString();
    EXPECT_FALSE(written.error().description.contains("Success")) << written.error().description.toStdString();
    EXPECT_EQ(read(scratch.filePath("outside")), "kept");
    tree.discardStaged();
    EXPECT_FALSE(tree.hasStaged());
}

TEST(InstallTree, HardLinksInsideTheTreeAreInstalled) {
    QTemporaryDir scratch;
    InstallTree tree(scratch.filePath("Orvelle"));
    ASSERT_TRUE(tree.stage(archiveOf({{"bin/a", AE_IFREG, nullptr, nullptr, 0755, "program"},
                                      {"bin/b", AE_IFREG, nullptr, "bin/a"}}),
                           {}));
    struct stat a {}, b {};
    ASSERT_EQ(::stat(QFile::encodeName(tree.stagingPath() + "/bin/a").constData(), &a), 0);
    ASSERT_EQ(::stat(QFile::encodeName(tree.stagingPath() + "/bin/b").constData(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
    EXPECT_EQ(read(tree.stagingPath() + "/bin/b"), "program");
}

// Meaningful when the tests run as root, as the updater may: otherwise the bits never survive anyway.
TEST(InstallTree, SetIdBitsAreDropped) {
    QTemporaryDir scratch;
    InstallTree tree(scratch.filePath("Orvelle"));
    ASSERT_TRUE(tree.stage(archiveOf({{"bin", AE_IFDIR, nullptr, nullptr, 02755},
                                      {"bin/a", AE_IFREG, nullptr, nullptr, 04755, "program"},
                                      {"lib/c", AE_IFREG, nullptr, nullptr, 06711, "helper"}}),
                           {}));
    struct Mode {
        const char* path;
        mode_t mode;
    };
    for (Mode m : {Mode{"/bin", 0755}, Mode{"/bin/a", 0755}, Mode{"/lib/c", 0711}}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(tree.stagingPath() + m.path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, m.mode) << m.path;
    }
}

TEST(InstallTree, SwapAndRollBack) {
    QTemporaryDir scratch;
    const QString root = scratch.filePath("Orvelle");
    QDir().mkpath(root + "/share");
    QFile old(root + "/share/version");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    InstallTree tree(root);
    std::vector<double> progress;
    ASSERT_TRUE(tree.stage(UpdatePeer::makeArchive({{"share/version", "new"}}), [&](double f) { progress.push_back(f); }));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);
    ASSERT_TRUE(tree.swap());
    EXPECT_EQ(read(root + "/share/version"), "new");
    EXPECT_EQ(read(tree.previousPath() + "/share/version"), "old");
    ASSERT_TRUE(tree.rollBack());
    EXPECT_EQ(read(root + "/share/version"), "old");
    EXPECT_FALSE(QFileInfo::exists(tree.previousPath()));
}
