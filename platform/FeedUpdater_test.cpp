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
QByteArray archiveWith(const char* name, int type, const char* link = nullptr) {
    QByteArray out(1 << 16, Qt::Uninitialized);
    size_t used = 0;
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    archive_write_open_memory(a, out.data(), size_t(out.size()), &used);
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name);
    archive_entry_set_filetype(e, type);
    archive_entry_set_perm(e, 0644);
    if (link) archive_entry_set_symlink(e, link);
    archive_entry_set_size(e, type == AE_IFREG ? 3 : 0);
    archive_write_header(a, e);
    if (type == AE_IFREG) archive_write_data(a, "bad", 3);
    archive_entry_free(e);
    archive_write_close(a);
    archive_write_free(a);
    out.truncate(qsizetype(used));
    return out;
}
}  // namespace

TEST(InstallTree, RefusesEntriesOutsideTheTreeAndKeepsNothing) {
    QTemporaryDir scratch;
    const QString root = scratch.filePath("Orvelle");
    QDir().mkpath(root + "/bin");
    InstallTree tree(root);
    struct Case {
        const char* name;
        int type;
        const char* link;
    };
    for (const Case& c : {Case{"../escape", AE_IFREG, nullptr}, Case{"/etc/escape", AE_IFREG, nullptr},
                          Case{"bin/../../escape", AE_IFREG, nullptr}, Case{"dev", AE_IFCHR, nullptr}}) {
        const QString path = scratch.filePath("a.tar");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(archiveWith(c.name, c.type, c.link));
        f.close();
        const auto staged = tree.stage(path, {});
        EXPECT_FALSE(staged) << c.name;
        EXPECT_FALSE(tree.hasStaged());
        EXPECT_FALSE(QFileInfo::exists(scratch.filePath("escape")));
    }
    // A link that points out of the tree unpacks as a link, and nothing is written through it.
    const QString linked = scratch.filePath("link.tar");
    QFile f(linked);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(archiveWith("share", AE_IFLNK, "/tmp"));
    f.close();
    EXPECT_TRUE(tree.stage(linked, {}));
    EXPECT_TRUE(QFileInfo(tree.stagingPath() + "/share").isSymLink());
    tree.discardStaged();
    EXPECT_FALSE(tree.hasStaged());
}

TEST(InstallTree, SwapAndRollBack) {
    QTemporaryDir scratch;
    const QString root = scratch.filePath("Orvelle");
    QDir().mkpath(root + "/share");
    QFile old(root + "/share/version");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    const QString archive = scratch.filePath("new.tar.gz");
    QFile a(archive);
    ASSERT_TRUE(a.open(QIODevice::WriteOnly));
    a.write(UpdatePeer::makeArchive({{"share/version", "new"}}));
    a.close();
    InstallTree tree(root);
    std::vector<double> progress;
    ASSERT_TRUE(tree.stage(archive, [&](double f) { progress.push_back(f); }));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);
    ASSERT_TRUE(tree.swap());
    const auto read = [](const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    EXPECT_EQ(read(root + "/share/version"), "new");
    EXPECT_EQ(read(tree.previousPath() + "/share/version"), "old");
    ASSERT_TRUE(tree.rollBack());
    EXPECT_EQ(read(root + "/share/version"), "old");
    EXPECT_FALSE(QFileInfo::exists(tree.previousPath()));
}
