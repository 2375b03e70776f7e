/*
 * Runs the updater's building blocks against real bytes and real folders: signature checks, feed
 * parsing, the rule for allowed addresses and, for the larger part, the handling of an install
 * tree on disk. The tree tests build an archive in memory, unpack it with stage into a folder
 * beside the installed tree, inspect modes, links and contents there, and then swap, roll back or
 * clean up. A root has to carry a matching manifest before stage accepts it, so the tests first
 * write such a tree in a temporary folder of their own. Refusals are checked twice, by the
 * returned error and by what is left on disk.
 */
#include "platform/Ed25519.h"
#include "platform/FeedUpdater.h"
#include "platform/InstallTree.h"
#include "platform/UpdateFeed.h"

#include "testing/ChildTest.h"
#include "testing/FileTree.h"
#include "testing/QtPrinters.h"
#include "testing/UpdatePeer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvelle::platform;
using orvelle::testing::UpdatePeer;
using orvelle::testing::filesBelow;

// Signs once with the test key and then varies one input at a time, so a wrong result points to
// the message, the signature or the key. Input of the wrong size has to give false like any other
// mismatch, since the caller gets no separate error.
TEST(Ed25519, SignsAndRefusesChangedBytesOrKeys) {
    const QByteArray priv = UpdatePeer::testPrivateKey();
    const QByteArray pub = UpdatePeer::testPublicKey();
    ASSERT_EQ(priv.size(), 32);
    EXPECT_EQ(ed25519::publicKeyOf(priv), pub);
    const QByteArray message = "archive bytes";
    const QByteArray signature = ed25519::sign(priv, message);
    EXPECT_TRUE(ed25519::verify(pub, message, signature));
    EXPECT_FALSE(ed25519::verify(pub, "archive bytez", signature));
    // Flipping the lowest bit always yields a different byte, whatever the signature holds, so the
    // length stays right and just the content is wrong.
    QByteArray flipped = signature;
    flipped[3] = char(flipped[3] ^ 1);
    EXPECT_FALSE(ed25519::verify(pub, message, flipped));
    // This key is derived from another private key, so it is well formed and has the right size;
    // it simply did not make the signature.
    EXPECT_FALSE(ed25519::verify(ed25519::publicKeyOf(QByteArray(32, 'k')), message, signature));
    EXPECT_FALSE(ed25519::verify(pub, message, {}));
    EXPECT_FALSE(ed25519::verify(QByteArray(32, 0), message, signature));
    EXPECT_FALSE(ed25519::verify({}, message, signature));
}

// Of the four item elements three are kept, and an item without an archive, although 990 is the
// highest number here, must not be chosen. A version such as 1.4 must not spoil the choice among
// the whole build numbers either.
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
    // The length is given because the first byte is zero, where a plain C string would end.
    EXPECT_EQ(items->at(0).signature, QByteArray("\x00\x01\x02", 3));
    EXPECT_EQ(items->at(1).description, std::nullopt);

    // With no extra channel allowed, the 950 build is passed over because it belongs to beta,
    // which leaves 900, and 900 is above the running 812.
    EXPECT_EQ(UpdateFeed::newest(*items, {}, 812)->version, "900");
    EXPECT_EQ(UpdateFeed::newest(*items, {"beta"}, 812)->version, "950");
    // Channel names are compared with case, so "Beta" does not open "beta" and the choice falls
    // back to 900.
    EXPECT_EQ(UpdateFeed::newest(*items, {"Beta"}, 812)->version, "900");
    EXPECT_FALSE(UpdateFeed::newest(*items, {}, 900));     // not newer
    EXPECT_FALSE(UpdateFeed::newest(*items, {}, std::nullopt));  // unknown running build
    EXPECT_FALSE(UpdateFeed::parse("<rss/>"));
    // Input that breaks off in the middle of an element is an error as a whole; no partial list is
    // returned.
    EXPECT_FALSE(UpdateFeed::parse("<updates><item>"));
}

// Plain http is judged by the host, given as a number or a name, and a port makes no difference.
// Other schemes are refused even when they name something on this machine, as the file address
// does.
TEST(FeedUpdaterSources, HttpsOrLoopbackOnly) {
    EXPECT_TRUE(FeedUpdater::isAllowedSource(QUrl("https://dl.example/a")));
    EXPECT_TRUE(FeedUpdater::isAllowedSource(QUrl("http://127.0.0.1:8080/a")));
    EXPECT_TRUE(FeedUpdater::isAllowedSource(QUrl("http://localhost/a")));
    EXPECT_FALSE(FeedUpdater::isAllowedSource(QUrl("http://dl.example/a")));
    EXPECT_FALSE(FeedUpdater::isAllowedSource(QUrl("ftp://dl.example/a")));
    EXPECT_FALSE(FeedUpdater::isAllowedSource(QUrl("file:///tmp/a")));
}

namespace {
// One archive member. The tests fill it by position, so the order of the fields matters, and a new
// field belongs at the end. The name and link targets are bare pointers and must outlive the call
// to archiveOf. Unless a test gives its own data, a regular file holds "bad", which some tests
// read back.
struct Entry {
    const char* name;
    int type = AE_IFREG;
    const char* symlink = nullptr;
    const char* hardlink = nullptr;
    int perm = 0644;
    QByteArray data = "bad";
};

// Builds an uncompressed tar in memory with the entries in the given order, which matters to tests
// where a later entry meets an earlier one. It adds no manifest, so a tree that is to be swapped
// in needs one among its entries. Headers, data and padding together have to fit the 64 KiB
// buffer, as it does not grow.
QByteArray archiveOf(const std::vector<Entry>& entries) {
    QByteArray out(1 << 16, Qt::Uninitialized);
    size_t used = 0;
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    archive_write_open_memory(a, out.data(), size_t(out.size()), &used);
    for (const Entry& entry : entries) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, entry.name);
        // A hard link is marked by its target rather than by a file type.
        if (!entry.hardlink) archive_entry_set_filetype(e, entry.type);
        archive_entry_set_perm(e, entry.perm);
        if (entry.symlink) archive_entry_set_symlink(e, entry.symlink);
        if (entry.hardlink) archive_entry_set_hardlink(e, entry.hardlink);
        // A hard link keeps the regular type in Entry and so is handed its data as well; symbolic
        // links, folders and devices get a size of 0.
        const bool data = entry.type == AE_IFREG && !entry.symlink;
        archive_entry_set_size(e, data ? entry.data.size() : 0);
        archive_write_header(a, e);
        if (data) archive_write_data(a, entry.data.constData(), size_t(entry.data.size()));
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    // The count is final only after the close, which writes out the last block and the end of the
    // archive, so the cut has to come after it.
    out.truncate(qsizetype(used));
    return out;
}

// A file that cannot be opened gives a marker text, so a comparison tells it apart from an empty
// file.
QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Makes the parent folders as needed and replaces an existing file. The data is on disk when the
// call returns, because the file is closed at the end of the scope. A failed assertion here leaves
// just this helper; the calling test goes on.
void write(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// An installed tree of the program's own: its files, and the manifest listing them.
void writeOwnTree(const QString& root, const QMap<QString, QByteArray>& files) {
    // The manifest is written after the files and is not among the names handed to manifestFor,
    // yet a tree made this way must count as the program's own.
    for (auto it = files.begin(); it != files.end(); ++it) write(root + "/" + it.key(), it.value());
    write(root + "/" + InstallTree::manifestPath, InstallTree::manifestFor(files.keys()));
}

// The program's own install tree under the scratch folder, as its install left it.
InstallTree ownTree(const QTemporaryDir& scratch) {
    // The root is a folder inside the scratch folder, not the scratch folder itself, so the
    // staging and previous trees that are made beside it go away with the scratch folder too.
    const QString root = scratch.filePath("Orvelle");
    writeOwnTree(root, {{"bin/orvelle", "program"}});
    return InstallTree(root);
}

// A file whose name is given as bytes (not every name is UTF-8).
void writeNamed(const QByteArray& path, const QByteArray& data) {
    // The path goes to the system as it stands, because a trip through QString would change bytes
    // that are not UTF-8. Unlike write, this makes no folders, so the parent must exist.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    ASSERT_EQ(::write(fd, data.constData(), size_t(data.size())), data.size());
    ::close(fd);
}

// A scratch folder whose names need not be UTF-8: it is removed by the bytes of its names, which
// QTemporaryDir cannot do for such a name.
struct ByteNamedScratch : QTemporaryDir {
    // Runs before the base class destructor, so the folder is already gone when QTemporaryDir
    // comes to remove it.
    ~ByteNamedScratch() {
        // With an error code the removal reports failure without throwing, which matters in a
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path()).toStdString()), ec);
    }
};

// Looks at the path itself and not at what a link points to. The mask keeps the set-id and sticky
// bits next to the nine permission bits, and the value for a failed call lies outside that mask,
// so it equals no real mode.
mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}
}  // namespace

TEST(InstallTree, RefusesEntriesOutsideTheTreeAndKeepsNothing) {
    QTemporaryDir scratch;
    InstallTree tree = ownTree(scratch);
    const QByteArray outside = QFile::encodeName(scratch.filePath("outside"));
    const QByteArray scratchPath = QFile::encodeName(scratch.path());
    QFile kept(scratch.filePath("outside"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("kept");
    kept.close();
    // The staging folder lies beside the root, so both "../escape" and "bin/../../escape" would
    // land at "escape" in the scratch folder: in the second, the first ".." undoes "bin" and the
    // next one leaves the tree. The last case reaches the same outside file in two steps, through
    // "share" and then "share/outside".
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
        // The last entry is the one expected to be refused, so it names the case.
        SCOPED_TRACE(entries.back().name);
        const auto staged = tree.stage(archiveOf(entries), {});
        EXPECT_FALSE(staged);
        EXPECT_FALSE(tree.hasStaged());
        EXPECT_FALSE(QFileInfo::exists(scratch.filePath("escape")));
        // The archive offers "bad" as data even for a hard link, so content written through a link
        // to this file would show here.
        EXPECT_EQ(read(scratch.filePath("outside")), "kept");
        EXPECT_EQ(QFileInfo(scratch.filePath("outside")).size(), 4);
    }
    // Nothing is written through a link, even one inside the tree: the refusal names the cause.
    const auto written = tree.stage(archiveOf({{"bin", AE_IFDIR, nullptr, nullptr, 0755},
                                               {"share", AE_IFLNK, "bin"},
                                               {"share/outside"}}),
                                    {});
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().description.contains("symlink")) << written.error().description.toStdString();
    // "Success" is the system's text for error number 0. It would appear if the message were taken
    // from errno although no system call had failed.
    EXPECT_FALSE(written.error().description.contains("Success")) << written.error().description.toStdString();
    // "share" points to "bin", so this is where the file would have ended up had the link been
    // followed.
    EXPECT_FALSE(QFileInfo::exists(tree.stagingPath() + "/bin/outside"));
    EXPECT_FALSE(tree.hasStaged());
}

TEST(InstallTree, HardLinksInsideTheTreeAreInstalled) {
    QTemporaryDir scratch;
    InstallTree tree = ownTree(scratch);
    ASSERT_TRUE(tree.stage(archiveOf({{"bin/a", AE_IFREG, nullptr, nullptr, 0755, "program"},
                                      {"bin/b", AE_IFREG, nullptr, "bin/a"}}),
                           {}));
    struct stat a {}, b {};
    ASSERT_EQ(::stat(QFile::encodeName(tree.stagingPath() + "/bin/a").constData(), &a), 0);
    ASSERT_EQ(::stat(QFile::encodeName(tree.stagingPath() + "/bin/b").constData(), &b), 0);
    // Equal inode numbers show one file under two names, not a copy; both lie in the same staging
    // folder, so the number alone is enough.
    EXPECT_EQ(a.st_ino, b.st_ino);
    // The entry for "bin/b" brings the default data "bad", so reading "program" also shows that
    // the link's own data did not overwrite the shared file.
    EXPECT_EQ(read(tree.stagingPath() + "/bin/b"), "program");
}

// Links may point only at what lies in the tree.
TEST(InstallTree, LinksThatPointOutOfTheTreeAreRefused) {
    QTemporaryDir scratch;
    InstallTree tree = ownTree(scratch);
    struct Case {
        const char* entry;
        const char* target;
        bool installed;
    };
    // Targets count from the link's own folder. "../../outside" in bin goes to the root and then
    // above it; "../lib/../.." in lib goes root, lib, root and above. "../bin/s/../.." would end
    // at the root by counting names alone and is refused all the same. "../lib/libquorrel.so.1"
    // climbs just to the root and comes down again, so it is accepted, though no such file is in
    // this archive: a target need not exist.
    for (const Case& c : {Case{"bin/lib", "/usr/lib", false},
                          Case{"share", "..", false},
                          Case{"bin/up", "../../outside", false},
                          Case{"lib/deep", "../lib/../..", false},
                          // Once a link is passed, ".." could climb out of wherever it led.
                          Case{"lib/back", "../bin/s/../..", false},
                          Case{"bin/libquorrel.so", "../lib/libquorrel.so.1", true},
                          Case{"lib/libquorrel.so.1", "libquorrel.so.1.0.0", true},
                          Case{"lib/here", "./libquorrel.so.1.0.0", true}}) {
        SCOPED_TRACE(c.entry);
        const auto staged = tree.stage(archiveOf({{"bin", AE_IFDIR, nullptr, nullptr, 0755},
                                                  {"lib", AE_IFDIR, nullptr, nullptr, 0755},
                                                  {"lib/libquorrel.so.1.0.0", AE_IFREG, nullptr, nullptr, 0644, "library"},
                                                  {c.entry, AE_IFLNK, c.target}}),
                                       {});
        EXPECT_EQ(bool(staged), c.installed);
        EXPECT_EQ(tree.hasStaged(), c.installed);
        if (c.installed) {
            // This asks about the link itself; a check for existence would follow it and fail for
            // a link whose target is not there.
            EXPECT_TRUE(QFileInfo(tree.stagingPath() + "/" + c.entry).isSymLink());
        }
    }
}

// Nothing installed is writable by others or keeps a sticky bit.
TEST(InstallTree, OnlyTheOwnerMayWriteWhatIsInstalled) {
    QTemporaryDir scratch;
    InstallTree tree = ownTree(scratch);
    // The write bits of group and others go, along with the special bits, and the rest stays: 0666
    // becomes 0644, and 02770 becomes 0750 without gaining any access for others. The starting
    // modes are wide open on purpose, so that a bit that slips through shows.
    ASSERT_TRUE(tree.stage(archiveOf({{"bin", AE_IFDIR, nullptr, nullptr, 01777},
                                      {"bin/a", AE_IFREG, nullptr, nullptr, 04777, "program"},
                                      {"share", AE_IFDIR, nullptr, nullptr, 0775},
                                      {"share/b", AE_IFREG, nullptr, nullptr, 0666, "data"},
                                      {"share/c", AE_IFREG, nullptr, nullptr, 02770, "data"}}),
                           {}));
    struct Mode {
        const char* path;
        mode_t mode;
    };
    for (Mode m : {Mode{"/bin", 0755}, Mode{"/bin/a", 0755}, Mode{"/share", 0755}, Mode{"/share/b", 0644},
                   Mode{"/share/c", 0750}})
        EXPECT_EQ(modeOf(tree.stagingPath() + m.path), m.mode) << m.path;
}

// Meaningful when the tests run as root, as the updater may: otherwise the bits never survive anyway.
TEST(InstallTree, SetIdBitsAreDropped) {
    QTemporaryDir scratch;
    InstallTree tree = ownTree(scratch);
    // The special bits are cleared and the nine permission bits kept, so 06711 becomes 0711. "lib"
    // has no entry of its own, so its folder has to be made on the way to "lib/c".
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

// Follows one update through its order of calls: stage fills the folder beside the root, swap puts
// it in place and keeps the old tree at previousPath, and rollBack brings that one back. The
// archive comes from makeArchive and not archiveOf because swap requires a manifest in the staged
// tree.
TEST(InstallTree, SwapAndRollBack) {
    QTemporaryDir scratch;
    const QString root = scratch.filePath("Orvelle");
    writeOwnTree(root, {{"share/version", "old"}});
    InstallTree tree(root);
    std::vector<double> progress;
    ASSERT_TRUE(tree.stage(UpdatePeer::makeArchive({{"share/version", "new"}}), [&](double f) { progress.push_back(f); }));
    ASSERT_FALSE(progress.empty());
    // The last report has to be exactly 1.0, so a progress display ends full.
    EXPECT_EQ(progress.back(), 1.0);
    ASSERT_TRUE(tree.swap());
    EXPECT_EQ(read(root + "/share/version"), "new");
    EXPECT_EQ(read(tree.previousPath() + "/share/version"), "old");
    ASSERT_TRUE(tree.rollBack());
    EXPECT_EQ(read(root + "/share/version"), "old");
    // Rolling back moves the previous tree into place instead of copying it, so nothing may remain
    // under its old name.
    EXPECT_FALSE(QFileInfo::exists(tree.previousPath()));
}

// A folder is the program's own only when it says so and holds nothing else.
TEST(InstallTree, OwnershipNeedsTheManifestAndNothingBeyondIt) {
    ByteNamedScratch scratch;
    const QMap<QString, QByteArray> orvelle{{"bin/orvelle", "program"}, {"lib/libquorrel.so.1", "library"}};
    struct Case {
        const char* name;
        std::function<void(const QString& root)> make;
        bool own;
    };
    const std::vector<Case> cases = {
        {"own tree", [&](const QString& root) { writeOwnTree(root, orvelle); }, true},
        {"a listed file is missing",
         [&](const QString& root) {
             // The manifest is an upper limit: what it lists may be absent, but what is present
             // must be listed. A user who deleted a file can therefore still update.
             writeOwnTree(root, orvelle);
             QFile::remove(root + "/lib/libquorrel.so.1");
         },
         true},
        {"no manifest", [&](const QString& root) { write(root + "/bin/orvelle", "program"); }, false},
        {"another program's file",
         [&](const QString& root) {
             writeOwnTree(root, orvelle);
             write(root + "/bin/other", "another program");
         },
         false},
        {"another program's empty folder",
         [&](const QString& root) {
             // A folder with no files in it counts too, because removing the tree would take it
             // along.
             writeOwnTree(root, orvelle);
             QDir().mkpath(root + "/share/keyrings");
         },
         false},
        {"a link where a listed folder should be",
         [&](const QString& root) {
             // Seen through the link, the expected library is there under its listed name, so a
             // check of the paths alone would pass. The link itself has to be noticed.
             writeOwnTree(root, orvelle);
             QDir(root + "/lib").removeRecursively();
             write(root + "-elsewhere/libquorrel.so.1", "library");
             QFile::link(root + "-elsewhere", root + "/lib");
         },
         false},
        {"a manifest of another kind",
         [&](const QString& root) {
             // The plain list names the right file but lacks what manifestFor adds to the names,
             // so it is not taken for the program's manifest.
             write(root + "/bin/orvelle", "program");
             write(root + "/" + InstallTree::manifestPath, "bin/orvelle\n");
         },
         false},
        // Names are compared byte for byte: a foreign name that decodes to the same text is still foreign.
        {"a listed name that is not UTF-8",
         [&](const QString& root) {
             writeOwnTree(root, orvelle);
             // The hyphen after the escape is needed: a letter from a to f straight after it would
             // be read as another hex digit.
             writeNamed(QFile::encodeName(root) + "/bin/\xff\xfe-ours", "ours");
             // The line is appended as bytes because manifestFor takes text, which cannot carry
             // this name unchanged.
             write(root + "/" + InstallTree::manifestPath, InstallTree::manifestFor(orvelle.keys()) + "bin/\xff\xfe-ours\n");
         },
         true},
        {"a foreign name that decodes like a listed one",
         [&](const QString& root) {
             writeOwnTree(root, orvelle);
             writeNamed(QFile::encodeName(root) + "/bin/\xff\xfe-foreign", "another program");
             // These bytes are the UTF-8 form of the replacement character, twice. Decoding the
             // two bad bytes of the file's name gives the same two characters, so a comparison of
             // decoded text would call the file listed.
             write(root + "/" + InstallTree::manifestPath,
                   InstallTree::manifestFor(orvelle.keys()) + "bin/\xef\xbf\xbd\xef\xbf\xbd-foreign\n");
         },
         false},
        // A list read through a link is another folder's: it could list the link itself.
        {"a linked share/ whose list names the link",
         [&](const QString& root) {
             writeOwnTree(root, orvelle);
             QDir(root + "/share").removeRecursively();
             // This list names whatever stands in the root, the link "share" included, so the
             // names alone give no ground for refusal; the manifest must not be reached through a
             // link.
             write(root + "-share/orvelle/install-manifest", InstallTree::manifestFor({"bin/orvelle", "lib/libquorrel.so.1", "share"}));
             QFile::link(root + "-share", root + "/share");
         },
         false},
        {"a linked share/orvelle whose list names the link",
         [&](const QString& root) {
             writeOwnTree(root, orvelle);
             QDir(root + "/share/orvelle").removeRecursively();
             // The same one level down: "share" is a real folder and the link is the "orvelle"
             // inside it, so checking just the first folder on the way to the manifest is not
             // enough.
             write(root + "-orvelle/install-manifest",
                   InstallTree::manifestFor({"bin/orvelle", "lib/libquorrel.so.1", "share/orvelle"}));
             QFile::link(root + "-orvelle", root + "/share/orvelle");
         },
         false},
        {"a manifest naming places outside",
         [&](const QString& root) {
             writeOwnTree(root, orvelle);
             write(root + "/" + InstallTree::manifestPath, InstallTree::manifestFor({"bin/orvelle", "../home"}));
         },
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own root, and the folders it makes beside it start with that root's
        // name, so the cases do not meet.
        const QString root = scratch.filePath(QString("tree%1").arg(++n));
        c.make(root);
        EXPECT_EQ(bool(InstallTree::ownership(root)), c.own);
    }
}

// A program installed into a prefix that holds other programs' files (~/.local, /usr/local) is never
// moved or deleted, and neither is anything of theirs.
TEST(InstallTree, SharedPrefixIsNeverSwappedOrRemoved) {
    // The root counts as the program's own when the archive is unpacked and stops doing so before
    // the swap. That is why swap has to check ownership again and cannot rely on what stage found.
    QTemporaryDir scratch;
    const QString prefix = scratch.filePath("local");
    writeOwnTree(prefix, {{"bin/orvelle", "program"}, {"share/version", "old"}});
    InstallTree tree(prefix);
    const QByteArray archive = UpdatePeer::makeArchive({{"bin/orvelle", "new program"}, {"share/version", "new"}});
    // Other programs arrive after the update was unpacked, and before it.
    ASSERT_TRUE(tree.stage(archive, {}));
    write(prefix + "/bin/other", "another program");
    write(prefix + "/share/keyrings/login.keyring", "tokens");
    // A snapshot of names and contents, so the refused swap has to leave the whole prefix as it
    // was and not just the foreign files.
    const QMap<QString, QByteArray> before = filesBelow(prefix);
    const auto swapped = tree.swap();
    ASSERT_FALSE(swapped);
    EXPECT_EQ(swapped.error().description, InstallTree::notOwnSentence(tree.root()));
    EXPECT_EQ(filesBelow(prefix), before);
    EXPECT_FALSE(QFileInfo::exists(tree.previousPath()));
    tree.discardStaged();
    const auto staged = tree.stage(archive, {});
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error().description, InstallTree::notOwnSentence(tree.root()));
    EXPECT_FALSE(QFileInfo::exists(tree.stagingPath()));

    // A previous tree left by an earlier swap of such a prefix is not deleted either.
    const QString previous = tree.previousPath();
    write(previous + "/share/keyrings/login.keyring", "tokens");
    // The manifest is a proper one with an empty list, so the keyring is not covered by it and the
    // folder has to stay.
    write(previous + "/" + InstallTree::manifestPath, InstallTree::manifestFor({}));
    InstallTree::removePrevious(prefix);
    EXPECT_EQ(read(previous + "/share/keyrings/login.keyring"), "tokens");
    // One that is the program's own goes.
    QDir(previous).removeRecursively();
    writeOwnTree(previous, {{"bin/orvelle", "older program"}});
    // The call takes the root, works out the previous tree's place from it and needs no
    // InstallTree object. That the prefix itself still holds other programs' files makes no
    // difference; the previous tree is judged by its own manifest.
    InstallTree::removePrevious(prefix);
    EXPECT_FALSE(QFileInfo::exists(previous));
}

// An update whose archive carries no manifest would leave a tree that can never be updated again.
TEST(InstallTree, StagedTreeWithoutManifestIsNotSwappedIn) {
    QTemporaryDir scratch;
    const QString root = scratch.filePath("Orvelle");
    writeOwnTree(root, {{"share/version", "old"}});
    InstallTree tree(root);
    // Unpacking succeeds here, so a missing manifest is found by swap, before the installed tree
    // is touched.
    ASSERT_TRUE(tree.stage(archiveOf({{"share/version", AE_IFREG, nullptr, nullptr, 0644, "new"}}), {}));
    EXPECT_FALSE(tree.swap());
    EXPECT_EQ(read(root + "/share/version"), "old");
}

// A home reached through a link (/home -> /var/home) is an ordinary place to install to.
TEST(InstallTree, RootThroughALinkedFolderIsUnpackedAndSwapped) {
    QTemporaryDir scratch;
    QDir().mkpath(scratch.filePath("var/home/u"));
    ASSERT_TRUE(QFile::link(scratch.filePath("var/home"), scratch.filePath("home")));
    // The link is a folder above the root, not the root or something inside it. The refusal of
    // links concerns what lies within the tree and must not reach up to its parents.
    const QString root = scratch.filePath("home/u/Orvelle");
    writeOwnTree(root, {{"share/version", "old"}});
    InstallTree tree(root);
    const auto staged = tree.stage(UpdatePeer::makeArchive({{"share/version", "new"}}), {});
    ASSERT_TRUE(staged) << staged.error().description.toStdString();
    ASSERT_TRUE(tree.swap());
    EXPECT_EQ(read(root + "/share/version"), "new");
    InstallTree::removePrevious(root);
    EXPECT_FALSE(QFileInfo::exists(InstallTree(root).previousPath()));
}

// Cleaning up beside the tree removes a link found there, never what it points to.
TEST(InstallTree, CleanupNeverFollowsALink) {
    QTemporaryDir scratch;
    const QString root = scratch.filePath("Orvelle");
    writeOwnTree(root, {{"share/version", "old"}});
    const QString precious = scratch.filePath("precious");
    write(precious + "/notes.txt", "mine");
    InstallTree tree(root);
    // Both calls clear the staging folder's place first, so both meet the link that is put there
    // before each of them.
    const std::vector<std::pair<const char*, std::function<void()>>> cleanups = {
        {"discarding the staged tree", [&] { tree.discardStaged(); }},
        {"staging anew", [&] { (void)tree.stage(UpdatePeer::makeArchive({{"share/version", "new"}}), {}); }},
    };
    for (const auto& [name, cleanup] : cleanups) {
        SCOPED_TRACE(name);
        // The link has to go before the recursive removal in the next step, which would otherwise
        // work on the folder it points to and delete the very file this test guards.
        QFile::remove(tree.stagingPath());
        QDir(tree.stagingPath()).removeRecursively();
        ASSERT_TRUE(QFile::link(precious, tree.stagingPath()));
        cleanup();
        EXPECT_EQ(read(precious + "/notes.txt"), "mine");
    }
    ASSERT_TRUE(QFile::link(precious, tree.previousPath()));
    InstallTree::removePrevious(root);
    EXPECT_EQ(read(precious + "/notes.txt"), "mine");
    // Asks about the link itself, since a check for existence would report on the folder behind
    // it.
    EXPECT_FALSE(QFileInfo(tree.previousPath()).isSymLink());
}

// The staging folder's name beside the tree may be taken by the user's own folder (for a program in
// ~/.local, ~/..local.update): only what the program made there is ever removed, and nothing is staged
// for a root that is not the program's own.
TEST(InstallTree, StagingRemovesOnlyWhatTheProgramMade) {
    QTemporaryDir scratch;
    InstallTree tree = ownTree(scratch);
    const QString staging = tree.stagingPath();
    const QByteArray archive = UpdatePeer::makeArchive({{"bin/orvelle", "new program"}});
    write(staging + "/notes.txt", "mine");
    // False tells the caller that something is still in the way, which stage turns into the error
    // checked below.
    EXPECT_FALSE(tree.discardStaged());
    const auto staged = tree.stage(archive, {});
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error().description,
              QString("Another folder is in the way at %1, so the update was not installed.").arg(staging));
    EXPECT_FALSE(tree.hasStaged());
    EXPECT_EQ(filesBelow(staging), (QMap<QString, QByteArray>{{"notes.txt", "mine"}}));

    // What the program staged goes; so does a whole tree of its own that an earlier build left there.
    QDir(staging).removeRecursively();
    ASSERT_TRUE(tree.stage(archive, {}));
    EXPECT_TRUE(tree.hasStaged());
    // Staging again replaces what the program staged before, so an update that was unpacked but
    // not installed does not block the next one.
    ASSERT_TRUE(tree.stage(archive, {}));
    EXPECT_TRUE(tree.discardStaged());
    EXPECT_FALSE(QFileInfo::exists(staging));
    // This tree was not made by stage; its manifest alone shows that it may be removed.
    writeOwnTree(staging, {{"bin/orvelle", "older program"}});
    EXPECT_TRUE(tree.discardStaged());
    EXPECT_FALSE(QFileInfo::exists(staging));

    write(tree.root() + "/bin/other", "another program");
    const auto foreign = tree.stage(archive, {});
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error().description, InstallTree::notOwnSentence(tree.root()));
    EXPECT_FALSE(QFileInfo::exists(staging));
}

// No entry may change what the archive (or the updater) already put in place: the root, the staging
// marker, an earlier entry. Only a folder may name a folder again; the root's own "./" (which
// `tar -C dir .` writes first) is accepted and leaves the owner's access alone.
TEST(InstallTree, EntriesNeverReplaceWhatIsAlreadyInPlace) {
    QTemporaryDir scratch;
    InstallTree tree = ownTree(scratch);
    // The umask can be read only by setting it, so the old value is put back at once. It is needed
    // below because the staging folder's own mode depends on it.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const QString twice = "The update archive holds two entries for one place, so it was not installed.";
    const QString refused = "The update archive holds an entry that cannot be installed.";
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        // The exact sentence expected, as two different refusals are told apart by it.
        QString refusal;  // empty: installed
    };
    // Places are compared after the path is tidied, so "bin/" is "bin" and "." is the root. A root
    // or marker entry is refused as a second entry although the archive names it just once,
    // because the updater has already put that place there. A hard link to the root is another
    // matter: its own name is new, but its target cannot be linked.
    const std::vector<Case> cases = {
        {"the root's folder entry", {{"./", AE_IFDIR, nullptr, nullptr, 0644}, {"./bin/a"}}, {}},
        {"a folder named twice", {{"bin", AE_IFDIR, nullptr, nullptr, 0755}, {"bin/a"}, {"bin/", AE_IFDIR, nullptr, nullptr, 0755}}, {}},
        {"the root as a file", {{"bin/a"}, {".", AE_IFREG, nullptr, nullptr, 0644}}, twice},
        {"the root as a hard link", {{"bin/a"}, {".", AE_IFREG, nullptr, "bin/a"}}, twice},
        {"the root as a link", {{"bin", AE_IFDIR, nullptr, nullptr, 0755}, {"./", AE_IFLNK, "bin"}}, twice},
        {"a link over a file", {{"bin/a"}, {"bin/b"}, {"bin/a", AE_IFLNK, "b"}}, twice},
        {"a file over a file", {{"bin/a"}, {"bin/a", AE_IFREG, nullptr, nullptr, 0644, "other"}}, twice},
        {"a file over a folder", {{"bin/a"}, {"bin", AE_IFREG, nullptr, nullptr, 0644}}, twice},
        {"a hard link to the root", {{"bin/a"}, {"bin/b", AE_IFREG, nullptr, "."}}, refused},
        {"the staging marker", {{"bin/a"}, {InstallTree::stagingMarker.data()}}, twice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto staged = tree.stage(archiveOf(c.entries), {});
        EXPECT_EQ(bool(staged), c.refusal.isEmpty()) << (staged ? "" : staged.error().description.toStdString());
        EXPECT_EQ(tree.hasStaged(), c.refusal.isEmpty());
        if (staged) {
            // The archive gave the root 0644, which would take away the owner's right to enter it.
            // The folder keeps the mode it was made with, such as 0755 under a umask of 022.
            EXPECT_EQ(modeOf(tree.stagingPath()), 0755 & ~mask);
            EXPECT_EQ(read(tree.stagingPath() + "/bin/a"), "bad");
        } else {
            EXPECT_EQ(staged.error().description, c.refusal);
            EXPECT_FALSE(QFileInfo::exists(tree.stagingPath()));
        }
    }
}

// Whatever modes the archive gives, the owner can still read every file unpacked (the list of files
// above all) and enter and empty every folder: otherwise the unpacked tree could be neither swapped in nor
// removed, and every later update would stop at it. Root passes every such check, so this runs as another
// user.
TEST(InstallTree, TheOwnerKeepsAccessToWhatIsUnpacked) {
    if (!orvelle::testing::asUnprivilegedUser()) return;
    QTemporaryDir scratch;
    const QString root = scratch.filePath("Orvelle");
    writeOwnTree(root, {{"share/version", "old"}});
    InstallTree tree(root);
    // The list has to be packed by hand because archiveOf adds none.
    const QByteArray manifest = InstallTree::manifestFor({"lib/libquorrel.so.1", "share/version"});
    struct Case {
        int perm;
        mode_t folder, file;  // as installed
    };
    // Folders gain 0700 and files 0400 on top of what the archive gives: 0311 becomes 0711 for
    // both, 0555 becomes 0755 for a folder but stays 0555 for a file, and 0 becomes 0700 and 0400.
    for (const Case& c : {Case{0555, 0755, 0555}, Case{0311, 0711, 0711}, Case{0000, 0700, 0400}}) {
        // The trace prints the mode in decimal, so 0555 shows as 365 and 0311 as 201.
        SCOPED_TRACE(c.perm);
        // Each folder comes before its contents, so one whose mode shuts the owner out must still
        // take the files that follow.
        const auto staged = tree.stage(archiveOf({{"lib", AE_IFDIR, nullptr, nullptr, c.perm},
                                                  {"lib/libquorrel.so.1", AE_IFREG, nullptr, nullptr, c.perm, "library"},
                                                  {"share", AE_IFDIR, nullptr, nullptr, c.perm},
                                                  {"share/version", AE_IFREG, nullptr, nullptr, c.perm, "new"},
                                                  {"share/orvelle", AE_IFDIR, nullptr, nullptr, c.perm},
                                                  {"share/orvelle/install-manifest", AE_IFREG, nullptr, nullptr, c.perm, manifest}}),
                                       {});
        ASSERT_TRUE(staged) << staged.error().description.toStdString();
        for (const char* folder : {"/lib", "/share", "/share/orvelle"}) EXPECT_EQ(modeOf(tree.stagingPath() + folder), c.folder) << folder;
        for (const char* file : {"/lib/libquorrel.so.1", "/share/version", "/share/orvelle/install-manifest"})
            EXPECT_EQ(modeOf(tree.stagingPath() + file), c.file) << file;
        EXPECT_TRUE(tree.discardStaged());
        EXPECT_FALSE(QFileInfo::exists(tree.stagingPath()));
    }

    // A tree unpacked from such an archive is swapped in, and the one it replaced removed.
    ASSERT_TRUE(tree.stage(archiveOf({{"share", AE_IFDIR, nullptr, nullptr, 0555},
                                      {"share/version", AE_IFREG, nullptr, nullptr, 0, "new"},
                                      {"share/orvelle", AE_IFDIR, nullptr, nullptr, 0},
                                      {"share/orvelle/install-manifest", AE_IFREG, nullptr, nullptr, 0,
                                       InstallTree::manifestFor({"share/version"})}}),
                           {}));
    // The swap has to read the manifest in the staged tree, and the archive gave both that file
    // and its folder a mode of 0.
    const auto swapped = tree.swap();
    ASSERT_TRUE(swapped) << swapped.error().description.toStdString();
    EXPECT_EQ(read(root + "/share/version"), "new");
    InstallTree::removePrevious(root);
    EXPECT_FALSE(QFileInfo::exists(tree.previousPath()));

    // An earlier build may have left such folders behind, staged or replaced: they go all the same, and
    // the next update is staged.
    ASSERT_TRUE(tree.stage(UpdatePeer::makeArchive({{"lib/libquorrel.so.1", "library"}, {"share/version", "newer"}}), {}));
    // The two modes block removal in different ways: with 0 the folder cannot even be listed, with
    // 0555 it can be listed but nothing in it deleted. Stage has to restore the owner's access
    // before it clears the old tree.
    ASSERT_EQ(::chmod(QFile::encodeName(tree.stagingPath() + "/lib").constData(), 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(tree.stagingPath() + "/share").constData(), 0555), 0);
    const auto restaged = tree.stage(UpdatePeer::makeArchive({{"share/version", "newer"}}), {});
    ASSERT_TRUE(restaged) << restaged.error().description.toStdString();
    EXPECT_TRUE(tree.discardStaged());
    EXPECT_FALSE(QFileInfo::exists(tree.stagingPath()));
    writeOwnTree(tree.previousPath(), {{"lib/libquorrel.so.1", "older library"}});
    // The mode is set after the tree is written, since nothing could be created in the folder
    // afterwards.
    ASSERT_EQ(::chmod(QFile::encodeName(tree.previousPath() + "/lib").constData(), 0555), 0);
    InstallTree::removePrevious(root);
    EXPECT_FALSE(QFileInfo::exists(tree.previousPath()));
}
