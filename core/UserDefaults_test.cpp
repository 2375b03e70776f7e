/*
 * Checks the settings store from two sides. The in-memory store is given raw values of chosen
 * types to pin down the coercions and the change signal. The file-backed store is then opened on
 * files in temporary folders, closed and reopened, to show that values keep their types and that
 * file and folder end up with owner-only permissions. Those tests sync or destroy a store before
 * they look at its file, since QSettings may hold writes back.
 */
#include "core/UserDefaults.h"

#include <gtest/gtest.h>

#include "testing/FileMode.h"

#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

using orvelle::InMemoryUserDefaults;
using orvelle::QSettingsUserDefaults;
using orvelle::UserDefaults;

namespace {

// An expected nullopt means that the stored value has no boolean reading, which differs from
// reading as false.
struct BoolCase {
    QVariant stored;
    std::optional<bool> expected;
};

}  // namespace

TEST(UserDefaults, BooleanCoercions) {
    const std::vector<BoolCase> cases = {
        {QVariant(true), true},          {QVariant(false), false},
        {QVariant(QStringLiteral("YES")), true}, {QVariant(QStringLiteral("yes")), true},
        {QVariant(QStringLiteral("true")), true}, {QVariant(QStringLiteral("1")), true},
        {QVariant(QStringLiteral("NO")), false},  {QVariant(QStringLiteral("false")), false},
        {QVariant(QStringLiteral("0")), false},   {QVariant(qint64(2)), true},
        {QVariant(0.0), false},                   {QVariant(QStringLiteral("maybe")), std::nullopt},
        {QVariant(QByteArray("YES")), std::nullopt},
    };
    // One store serves all rows: each round overwrites the same key, so no row depends on the one
    // before.
    InMemoryUserDefaults d;
    for (const auto& c : cases) {
        // setRaw skips the typed setters, so the getter meets exactly the listed type.
        d.setRaw("k", c.stored);
        EXPECT_EQ(d.optionalBoolean("k"), c.expected) << c.stored.toString().toStdString();
        // boolean() folds "no reading" into false, so "maybe" is nullopt in the check above and
        // false here.
        EXPECT_EQ(d.boolean("k"), c.expected.value_or(false));
    }
    EXPECT_FALSE(d.boolean("absent"));
    EXPECT_EQ(d.optionalBoolean("absent"), std::nullopt);
}

TEST(UserDefaults, NumberStringAndTypedReadCoercions) {
    InMemoryUserDefaults d;
    d.setRaw("int", qint64(42));
    d.setRaw("intText", QStringLiteral("42"));
    d.setRaw("double", 2.75);
    d.setRaw("doubleText", QStringLiteral("2.75"));
    d.setRaw("word", QStringLiteral("hello"));
    d.setRaw("bytes", QByteArray("\x01\x02", 2));
    d.setRaw("date", QDateTime::fromSecsSinceEpoch(1000, Qt::UTC));

    EXPECT_EQ(d.integer("int"), 42);
    EXPECT_EQ(d.integer("intText"), 42);
    // Cut, not rounded: rounding 2.75 would give 3.
    EXPECT_EQ(d.integer("double"), 2);
    EXPECT_EQ(d.integer("word"), std::nullopt);
    EXPECT_EQ(d.doubleValue("doubleText"), 2.75);
    EXPECT_EQ(d.doubleValue("int"), 42.0);
    EXPECT_EQ(d.string("int"), QStringLiteral("42"));
    // Bytes are not read as text, nor text as bytes two lines further on; these pairs have no
    // coercion in either direction.
    EXPECT_EQ(d.string("bytes"), std::nullopt);
    EXPECT_EQ(d.data("word"), std::nullopt);
    EXPECT_EQ(d.data("bytes"), QByteArray("\x01\x02", 2));
    EXPECT_EQ(d.date("word"), std::nullopt);
    EXPECT_EQ(d.date("date")->toSecsSinceEpoch(), 1000);
    EXPECT_EQ(d.stringList("int"), std::nullopt);
}

TEST(UserDefaults, ChangeSignalOnSetAndRemoveButNotOnRemovingAnAbsentKey) {
    InMemoryUserDefaults d;
    QSignalSpy spy(&d, &UserDefaults::changed);
    d.setString("a", "x");
    d.remove("a");
    d.remove("a");
    // Setting and the first removal make two signals; the second removal finds nothing and adds
    // none. ASSERT stops the test here on a wrong count, as the next line indexes into the
    // recorded signals.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), "a");
    EXPECT_FALSE(d.contains("a"));
}

TEST(UserDefaults, SettingsBackendKeepsEveryTypeAcrossARestart) {
    QTemporaryDir dir;
    const QString path = dir.filePath("defaults.ini");
    // The odd 123 milliseconds would show a store that keeps whole seconds only.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    {
        // The inner scope destroys this store before the second one opens the same path, which
        // plays the part of a restart.
        QSettingsUserDefaults d(path);
        d.setString("orvelle.gateway.url", "wss://example.test/v1");
        d.setBoolean("flag", true);
        // This is 2^53 + 1, the first positive integer a double cannot hold. Had it passed through
        // a double, it would come back ending in 992.
        d.setInteger("count", 9'007'199'254'740'993LL);
        d.setDouble("ratio", 0.125);
        d.setDate("when", when);
        // The explicit length is needed because the data starts with a zero byte, at which a plain
        // C string would end.
        d.setData("blob", QByteArray("\x00\xff", 2));
        d.setStringList("langs", {"en", "de"});
        // A list of one comes back from the file as a plain string, so this covers the branch in
        // stringList() that wraps it again.
        d.setStringList("one", {"fr"});
        d.sync();
    }
    QSettingsUserDefaults d(path);
    EXPECT_EQ(d.string("orvelle.gateway.url"), "wss://example.test/v1");
    EXPECT_TRUE(d.boolean("flag"));
    EXPECT_EQ(d.integer("count"), 9'007'199'254'740'993LL);
    EXPECT_EQ(d.doubleValue("ratio"), 0.125);
    EXPECT_EQ(d.date("when"), when);
    EXPECT_EQ(d.data("blob"), QByteArray("\x00\xff", 2));
    EXPECT_EQ(d.stringList("langs"), (QStringList{"en", "de"}));
    EXPECT_EQ(d.stringList("one"), QStringList{"fr"});
    EXPECT_FALSE(d.boolean("missing"));
    d.remove("flag");
    EXPECT_FALSE(d.contains("flag"));
}

// The settings hold the user's e-mail address and id: the file is the user's alone from its first write
// on, through later writes, and an older file that others could read is narrowed when it is opened.
TEST(UserDefaults, SettingsFileIsTheUsersAlone) {
    QTemporaryDir dir;
    // Neither config nor Orvelle exists yet, so opening the store has to make the folders as well
    // as the file.
    const QString path = dir.filePath("config/Orvelle/Orvelle.conf");
    using orvelle::testing::permissionBits;
    {
        QSettingsUserDefaults d(path);
        d.setString("identity.lastKnownUser.v1", "ada@example.com");
        d.sync();
        EXPECT_EQ(permissionBits(path), 0600u);
        // Each sync may replace the file by a new one, so the permissions are checked again after
        // another write.
        d.setString("identity.lastKnownUser.v1", "grace@example.com");
        d.sync();
        EXPECT_EQ(permissionBits(path), 0600u) << "after a second write";
    }
    EXPECT_EQ(permissionBits(dir.filePath("config/Orvelle")), 0700u);

    // Widens the file as an older one might be. The mode is then checked right after opening, with
    // no write in between, so the constructor alone must have narrowed it.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    QSettingsUserDefaults reopened(path);
    EXPECT_EQ(permissionBits(path), 0600u) << "an older file others could read";
    // Narrowing must leave the content alone: the file is opened without truncation.
    EXPECT_EQ(reopened.string("identity.lastKnownUser.v1"), "grace@example.com");
}

// Dotfile managers keep the settings file elsewhere and link to it: the file the address is written to is
// made the user's alone, wherever the link points, and the link stays. A folder found open to others is
// narrowed.
TEST(UserDefaults, LinkedSettingsFileAndAnOpenFolderAreMadePrivate) {
    using orvelle::testing::permissionBits;
    struct Case {
        const char* name;
        bool targetExists;
    };
    for (const Case& c : {Case{"a link to an existing file", true}, Case{"a link to a file not made yet", false}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.filePath("config/Orvelle");
        const QString path = folder + "/Orvelle.conf";
        const QString target = dir.filePath("dotfiles/orvelle.conf");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QDir().mkpath(dir.filePath("dotfiles")));
        // Set outright because the mode mkpath leaves depends on the umask; 0755 makes sure there
        // is something to narrow.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        // In the other round the link dangles, and opening the store must create the file at its
        // far end.
        if (c.targetExists) {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("[General]\nlanguage=en\n");
            file.close();
            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0644), 0);
        }
        ASSERT_TRUE(QFile::link(target, path));
        {
            QSettingsUserDefaults d(path);
            d.setString("identity.lastKnownUser.v1", "ada@example.com");
            d.sync();
        }
        EXPECT_EQ(permissionBits(target), 0600u);
        EXPECT_EQ(permissionBits(folder), 0700u);
        EXPECT_TRUE(QFileInfo(path).isSymLink());
        // Reading by the target's own path shows that the value landed there and that the link was
        // not replaced by a file.
        QSettings written(target, QSettings::IniFormat);
        EXPECT_EQ(written.value("identity.lastKnownUser.v1").toString(), "ada@example.com");
        if (c.targetExists) {
            // The entry that was there beforehand must survive the write. QSettings reads keys of
            // the [General] section without a prefix.
            EXPECT_EQ(written.value("language").toString(), "en");
        }
    }
}
