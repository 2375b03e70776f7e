/*
 * Runs the folder key file through sealing, parsing, opening and writing, with real temporary
 * folders and cheap scrypt settings. Most tests seal a random 32-byte key, turn it into bytes or a
 * file, and read it back under testPolicy, since the default policy would refuse such cheap
 * settings. Parsing and opening are checked apart: parse judges form and cost without a
 * passphrase, while open finds out whether the passphrase fits. The writing tests replace link(2)
 * or put a pipe or device in the way, to show that an existing entry is never replaced.
 */
#include "platform/FolderKeyFile.h"

#include "platform/Crypto.h"
#include "testing/HostileFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace orvelle::platform;
using namespace orvelle::platform::cloud;
using Kind = FolderKeyError::Kind;

namespace {

// Cheap settings for tests, and a policy that takes them (the program's own refuses them).
constexpr ScryptCost cheap{.log2N = 10, .r = 8, .p = 1};
// Only the lower bound is relaxed: cheap.work() is 8 * 1 * 2^10 = 8192, where the default asks for
// at least 8 * 2^16 = 524288. The upper limits stay the program's own, so the cases that cost too
// much are tested against the real ones.
PassphrasePolicy testPolicy() {
    PassphrasePolicy policy;
    policy.forNewKeys = cheap;
    policy.leastWork = cheap.work();
    return policy;
}

// Returns a copy of the key file with one JSON field replaced, or removed when the value is
// undefined; the other fields keep their values, so a refusal can be traced to that one change.
QByteArray withField(const QByteArray& file, const QString& key, const QJsonValue& value) {
    QJsonObject o = QJsonDocument::fromJson(file).object();
    if (value.isUndefined()) o.remove(key);
    else o.insert(key, value);
    return QJsonDocument(o).toJson();
}

}  // namespace

// The two spellings of the accented letter differ in code points and in UTF-8 bytes, so they give
// the same key only if seal and open normalize the passphrase alike before deriving.
TEST(FolderKeyFile, SealsAndOpensWithTheSamePassphraseOnly) {
    const QByteArray key = crypto::randomBytes(32);
    // Typed as one composed letter here and as letter plus accent on another desktop.
    auto sealed = FolderKeyFile::seal(key, QStringLiteral("caf\u00E9 on the hill"), cheap);
    ASSERT_TRUE(sealed);
    auto parsed = FolderKeyFile::parse(sealed->toBytes(), testPolicy());
    ASSERT_TRUE(parsed) << parsed.error().description.toStdString();
    EXPECT_EQ(parsed->cost(), cheap);
    EXPECT_EQ(parsed->open(QStringLiteral("cafe\u0301 on the hill")), key);
    // holds needs no passphrase: it tests the given key against the check stored in the file.
    EXPECT_TRUE(parsed->holds(key));
    EXPECT_FALSE(parsed->holds(crypto::randomBytes(32)));

    // Normalizing must not go too far: a dropped accent or a changed capital is still another
    // passphrase. A null string has to fail in the same way, not as a library error.
    for (const QString& wrong : {QStringLiteral("cafe on the hill"), QStringLiteral("Caf\u00E9 on the hill"), QString()}) {
        auto opened = parsed->open(wrong);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().kind, Kind::wrongPassphrase);
    }
    // Each sealing has its own salt.
    EXPECT_NE(FolderKeyFile::seal(key, QStringLiteral("same"), cheap)->toBytes(),
              FolderKeyFile::seal(key, QStringLiteral("same"), cheap)->toBytes());
}

TEST(FolderKeyFile, NeverHoldsTheKeyOrThePassphraseInTheClear) {
    const QByteArray key = crypto::randomBytes(32);
    const QString passphrase = QStringLiteral("correct horse battery");
    const QByteArray bytes = FolderKeyFile::seal(key, passphrase, cheap)->toBytes();
    // The file is JSON text, so a leaked key would more likely show up as base64 or hex than as
    // raw bytes; all three forms are searched for.
    for (const QByteArray& secret : {key, key.toBase64(), key.toHex(), passphrase.toUtf8()})
        EXPECT_FALSE(bytes.contains(secret));
}

// parse gets no passphrase and so cannot derive anything; whatever it refuses has cost no scrypt
// run.
TEST(FolderKeyFile, DamagedAndHostileFilesAreRefusedBeforeAnyDerivation) {
    const QByteArray good = FolderKeyFile::seal(crypto::randomBytes(32), QStringLiteral("pass phrase"), cheap)->toBytes();
    const QJsonObject o = QJsonDocument::fromJson(good).object();
    const QString key = o.value(QStringLiteral("key")).toString();
    struct Case {
        const char* what;
        QByteArray bytes;
        Kind kind;
    };
    // Each case changes a good file with log2N 10, r 8, p 1. Block size 1000 gives 1,024,000 work
    // and 125 MiB, within both upper limits, so r needs a bound of its own. With log2N 16 and p 64
    // memory is only 64 MiB, but work is 33,554,432 against a limit of 8,388,608. A log2N of 4000
    // must be refused before memory() or work() shifts by it, as a shift that wide is undefined.
    const std::vector<Case> cases{
        {"not JSON", "{\"format\":1,", Kind::damaged},
        {"an array", "[]", Kind::damaged},
        {"no salt", withField(good, "salt", QJsonValue::Undefined), Kind::damaged},
        {"short salt", withField(good, "salt", QStringLiteral("AAAA")), Kind::damaged},
        {"key cut", withField(good, "key", key.left(key.size() - 8)), Kind::damaged},
        {"key not base64", withField(good, "key", QStringLiteral("!!") + key.mid(2)), Kind::damaged},
        {"cost as text", withField(good, "log2N", QStringLiteral("10")), Kind::damaged},
        {"another format", withField(good, "format", 2), Kind::damaged},
        {"another derivation", withField(good, "kdf", QStringLiteral("pbkdf2")), Kind::damaged},
        {"gigabytes of memory", withField(good, "log2N", 24), Kind::unsafeCost},
        {"huge block size", withField(good, "r", 1000), Kind::unsafeCost},
        {"endless work", withField(withField(good, "log2N", 16), "p", 64), Kind::unsafeCost},
        {"far too weak", withField(good, "log2N", 4), Kind::unsafeCost},
        {"no work at all", withField(good, "p", 0), Kind::unsafeCost},
        {"negative", withField(good, "r", -8), Kind::unsafeCost},
        {"out of every range", withField(good, "log2N", 4000), Kind::unsafeCost},
    };
    for (const Case& c : cases) {
        auto parsed = FolderKeyFile::parse(c.bytes, testPolicy());
        ASSERT_FALSE(parsed) << c.what;
        EXPECT_EQ(parsed.error().kind, c.kind) << c.what;
    }
    // The program's own policy refuses what the tests write: too little work.
    EXPECT_EQ(FolderKeyFile::parse(good, PassphrasePolicy{}).error().kind, Kind::unsafeCost);
    // The defaults must fit their own limits: 2^17 * 8 is 1,048,576 work, between 524,288 and
    // 8,388,608, and 128 MiB is under the 256 MiB limit. Raising forNewKeys without the limits
    // would make new key files unreadable.
    EXPECT_TRUE(PassphrasePolicy{}.accepts(PassphrasePolicy{}.forNewKeys));

    // A changed sealed key or changed settings read as a passphrase that does not open it.
    QByteArray flipped = QByteArray::fromBase64(key.toLatin1());
    // One flipped bit keeps the length and the base64 valid, so parse accepts the file and only
    // the GCM tag, checked in open, gives the change away.
    flipped[20] = char(flipped[20] ^ 1);
    auto changed = FolderKeyFile::parse(withField(good, "key", QString::fromLatin1(flipped.toBase64())), testPolicy());
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->open(QStringLiteral("pass phrase")).error().kind, Kind::wrongPassphrase);
    // log2N 11 doubles the work to 16384, which the policy accepts, but scrypt then derives a
    // different key from the same passphrase and the sealed key does not open.
    auto slower = FolderKeyFile::parse(withField(good, "log2N", 11), testPolicy());
    ASSERT_TRUE(slower);
    EXPECT_EQ(slower->open(QStringLiteral("pass phrase")).error().kind, Kind::wrongPassphrase);
}

// Follows one folder from empty, through a first and a refused second key file, to a damaged one.
TEST(FolderKeyFile, IsWrittenOnceAndReadBack) {
    QTemporaryDir folder;
    auto none = FolderKeyFile::read(folder.path(), testPolicy());
    // A missing key file is a success holding nothing, not an error, so callers have to test both
    // levels.
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none) << "no key file yet";
    const QByteArray key = crypto::randomBytes(32);
    auto first = FolderKeyFile::seal(key, QStringLiteral("first one"), cheap);
    ASSERT_TRUE(first->writeNew(folder.path()));
    auto second = FolderKeyFile::seal(crypto::randomBytes(32), QStringLiteral("second one"), cheap);
    auto again = second->writeNew(folder.path());
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, Kind::alreadyThere);
    auto read = FolderKeyFile::read(folder.path(), testPolicy());
    ASSERT_TRUE(read && *read);
    EXPECT_EQ((*read)->open(QStringLiteral("first one")), key);
    // Hidden files are listed too, so a temporary file left by either the successful or the
    // refused write would show.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{FolderKeyFile::fileName()})
        << "nothing left beside it";

    QFile damaged(FolderKeyFile::pathIn(folder.path()));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("{}");
    damaged.close();
    EXPECT_EQ(FolderKeyFile::read(folder.path(), testPolicy()).error().kind, Kind::damaged);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The padding is white space after a complete document, so the JSON still parses to valid
    // fields; only a limit on size can refuse it.
    damaged.write(first->toBytes() + QByteArray(100 * 1024, ' '));  // still JSON, but no key file of ours is this large
    damaged.close();
    EXPECT_EQ(FolderKeyFile::read(folder.path(), testPolicy()).error().kind, Kind::damaged);
}

// On FAT, exFAT and many network and FUSE mounts link(2) is refused: the key file is then created
// exclusively, and the first one written still wins. A link that fails otherwise is reported.
TEST(FolderKeyFile, WhereLinksAreRefusedTheFirstKeyFileStillWins) {
    for (const int refusal : {EPERM, ENOSYS, EOPNOTSUPP, EXDEV}) {
        QTemporaryDir folder;
        int links = 0;
        // Stands in for link(2) on such a mount: it creates nothing and reports the refusal
        // through errno, which writeNew reads to choose its other way of writing.
        const FolderKeyFile::LinkCall refuse = [&](const char*, const char*) {
            ++links;
            errno = refusal;
            return -1;
        };
        const QByteArray key = crypto::randomBytes(32);
        auto first = FolderKeyFile::seal(key, QStringLiteral("first one"), cheap);
        auto written = first->writeNew(folder.path(), refuse);
        ASSERT_TRUE(written) << refusal << ": " << written.error().description.toStdString();
        auto second = FolderKeyFile::seal(crypto::randomBytes(32), QStringLiteral("second one"), cheap);
        // The refusing link never reports EEXIST, so alreadyThere can only come from the exclusive
        // creation.
        auto again = second->writeNew(folder.path(), refuse);
        ASSERT_FALSE(again) << refusal;
        EXPECT_EQ(again.error().kind, Kind::alreadyThere) << refusal;
        // One call for each writeNew: a refusal is not remembered, and the second write tries the
        // link again.
        EXPECT_EQ(links, 2) << "link is tried first";
        auto read = FolderKeyFile::read(folder.path(), testPolicy());
        ASSERT_TRUE(read && *read) << refusal;
        EXPECT_EQ((*read)->open(QStringLiteral("first one")), key) << refusal;
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{FolderKeyFile::fileName()})
            << refusal << ": nothing left beside it";
    }

    QTemporaryDir folder;
    // EIO is not among the refusals above, so writeNew must give up here without trying exclusive
    // creation.
    auto failed = FolderKeyFile::seal(crypto::randomBytes(32), QStringLiteral("pass phrase"), cheap)
                      ->writeNew(folder.path(), [](const char*, const char*) {
                          errno = EIO;
                          return -1;
                      });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, Kind::file);
    EXPECT_FALSE(QFile::exists(FolderKeyFile::pathIn(folder.path()))) << "an input/output error is no refusal of links";
}

// A key file that is no file (a pipe that would hang every start, a link to an endless device) is
// refused unread and at once, and nothing is written over it.
TEST(FolderKeyFile, WhatIsNoFileIsRefusedUnreadAndNeverWrittenOver) {
    for (const auto& hostile : orvelle::testing::hostileFiles()) {
        SCOPED_TRACE(hostile.name);
        QTemporaryDir folder;
        const QString path = FolderKeyFile::pathIn(folder.path());
        ASSERT_TRUE(orvelle::testing::makeHostileFile(path, hostile.kind));
        // Starts as a successful "no key file", so the check for an error below passes only if
        // read really assigned one.
        std::expected<std::optional<FolderKeyFile>, FolderKeyError> read = std::nullopt;
        // Opening a pipe for reading can block until a writer comes, so the read runs under a time
        // limit and a hang fails the test instead of stopping the run.
        ASSERT_TRUE(orvelle::testing::returnsWithin([&] { read = FolderKeyFile::read(folder.path(), testPolicy()); },
                                                    std::chrono::seconds(5), path))
            << "blocked";
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind, Kind::notAFile);
        EXPECT_TRUE(read.error().description.endsWith("not a regular file")) << read.error().description.toStdString();

        auto sealed = FolderKeyFile::seal(crypto::randomBytes(32), QStringLiteral("a passphrase"), cheap);
        // Whatever occupies the name counts as already there, even though read refuses it as a key
        // file.
        EXPECT_EQ(sealed->writeNew(folder.path()).error().kind, Kind::alreadyThere);
        // isFile follows links, so a link to a regular file would pass it; only a plain file
        // standing here would mean the entry was replaced.
        const QFileInfo info(path);
        EXPECT_FALSE(info.isFile() && !info.isSymLink()) << "still what it was";
    }
}
