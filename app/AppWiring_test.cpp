// The real composition root, built in this process on the test session's X server, D-Bus, Secret
// Service, sound server and accessibility bus, with loopback peers: each behaviour reaches its target.
#include "app/DashboardView.h"
#include "app/MainWindow.h"
#include "app/OrvelleApplication.h"
#include "app/SyncFolderChooser.h"
#include "app/testsupport/NetworkManagerPeer.h"
#include "app/testsupport/ProgramHome.h"
#include "dictation/Dictation.h"
#include "identity/KeychainTokenStore.h"
#include "identity/AuthPage.h"
#include "core/Clock.h"
#include "identity/UrlSchemeChannel.h"
#include "input/testsupport/DesktopSession.h"
#include "platform/FolderKeyFile.h"
#include "platform/InstallTree.h"
#include "platform/SecretServiceKeychainBackend.h"
#include "screens/HistoryListView.h"
#include "screens/HistoryScreen.h"
#include "screens/HomeScreen.h"
#include "speech/audio/testsupport/PulseTestServer.h"
#include "settings/BackendSheet.h"
#include "settings/LanguagesSheet.h"
#include "settings/ProfileScreen.h"
#include "settings/SyncPassphraseSheet.h"
#include "storage/DeviceHistorySealing.h"
#include "storage/HistoryLocation.h"
#include "storage/HistoryServices.h"
#include "storage/HistorySyncCoordinator.h"
#include "storage/testsupport/SyncFixtures.h"
#include "testing/EventLoop.h"
#include "testing/IdentityPeer.h"
#include "testing/LoopbackGatewayPeer.h"
#include "testing/LoopbackHttpServer.h"
#include "ui/TextLabel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <future>
#include <set>

using namespace orvelle;
using namespace orvelle::app;
using namespace std::chrono_literals;
using orvelle::testing::waitUntil;

namespace {

const QString containerKeyName = QStringLiteral("historySync.containerKey");

// A scratch home and installed tree for the program, the identity peer, and the program itself once
// started. The program's folders follow the environment, as a start from the desktop would give them.
struct Program {
    orvelle::testing::IdentityPeer identity;
    orvelle::testing::ProgramHome home;
    QString tree = home.filePath("opt/orvelle");
    identity::AuthConfig config = [this] {
        identity::AuthConfig c = identity::AuthConfig::current();
        c.middlewareURL = identity.baseUrl();
        return c;
    }();
    SystemClock linkClock;  // the link socket's idle limit
    std::unique_ptr<OrvelleApplication> app;

    Program() {
        const QProcessEnvironment env = home.environment();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "PULSE_SERVER", "XDG_RUNTIME_DIR"})
            qputenv(name, env.value(name).toUtf8());
        QCoreApplication::setOrganizationName(QStringLiteral("Orvelle"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvelle"));
        for (const char* folder : {"bin", "lib", "share/orvelle"}) QDir().mkpath(tree + "/" + folder);
        // The tree is the program's own, as an install into a prefix of its own leaves it.
        QFile manifest(tree + "/" + platform::InstallTree::manifestPath);
        if (manifest.open(QIODevice::WriteOnly))
            manifest.write(platform::InstallTree::manifestFor({"bin/orvelle", "lib/libquorrel.so.1"}));
        home.setSetting("orvelle.identity.url", identity.baseUrl());
        home.setSetting("orvelle.controlplane.url", "http://127.0.0.1:9");
        home.setSetting("dictationSoundsEnabled", false);
    }
    ~Program() {
        app.reset();
        platform::SecretServiceKeychainBackend(config.keychainService, std::nullopt).remove(identity::KeychainTokenStore::standardAccount);
        storage::applicationSecureStore().remove(containerKeyName);
        for (const char* folder : {"cloud", "shared with the other computer", "drive/sync"})
            storage::applicationSecureStore().remove(storage::SyncFolderKeys::keychainName(home.filePath(folder)));
    }

    // Signed in by an earlier run, past onboarding.
    bool signedInBefore() {
        home.setSetting("mac.onboarding.complete", true);
        return orvelle::testing::signInAsBefore(config);
    }
    bool start() {
        auto channel = std::make_unique<identity::UrlSchemeChannel>(QStringLiteral("orvelle"), linkClock);
        if (!channel->listen()) return false;
        app = std::make_unique<OrvelleApplication>(*qobject_cast<QApplication*>(QCoreApplication::instance()),
                                                   std::move(channel), tree + "/bin");
        return true;
    }
    DashboardView* dashboard() const { return app->window().dashboard(); }
    bool showsDashboard() const {
        return waitUntil([this] { return dashboard() && dashboard()->isVisible(); }, 30s);
    }
};

// The source tree this test was built from: named by the environment, or by the build folder's cache.
QString sourceTree() {
    if (const QString named = qEnvironmentVariable("ORVELLE_SOURCE_DIR"); !named.isEmpty()) return named;
    QFile cache(QCoreApplication::applicationDirPath() + "/../CMakeCache.txt");
    if (!cache.open(QIODevice::ReadOnly)) return {};
    static const QRegularExpression line(QStringLiteral("^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$"), QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(cache.readAll())).captured(1).trimmed();
}

// The program's own sources, by path under the source tree: no tests, test support or benchmarks.
std::map<QString, QString> productionSources(const QString& root) {
    std::map<QString, QString> out;
    for (const QString& folder : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (folder.startsWith(u'.') || folder.startsWith("build") || folder == "bench" || folder == "testing") continue;
        QDirIterator files(root + "/" + folder, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (path.endsWith("_test.cpp") || path.contains("/testsupport/")) continue;
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) out[path.mid(root.size() + 1)] = QString::fromUtf8(file.readAll());
        }
    }
    return out;
}

// Where the bracket opened at `open` closes, past string and character literals; -1 when it does not.
qsizetype closing(const QString& text, qsizetype open, bool angles = false) {
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"' || (c == u'\'' && !(i > 0 && text[i - 1].isDigit()))) {
            for (++i; i < text.size() && text[i] != c; ++i)
                if (text[i] == u'\\') ++i;
        } else if (c == u'(' || c == u'[' || c == u'{' || (angles && c == u'<')) {
            ++depth;
        } else if (c == u')' || c == u']' || c == u'}' || (angles && c == u'>')) {
            if (--depth == 0) return i;
        }
    }
    return -1;
}

// The comma-separated items of a list, split only outside brackets (and angle brackets for declarations).
QStringList items(const QString& list, bool angles) {
    QStringList out;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QChar c = list[i];
        if (c == u'"') {
            for (++i; i < list.size() && list[i] != u'"'; ++i)
                if (list[i] == u'\\') ++i;
        } else if (c == u'(' || c == u'[' || c == u'{' || (angles && c == u'<')) {
            ++depth;
        } else if (c == u')' || c == u']' || c == u'}' || (angles && c == u'>')) {
            --depth;
        } else if (c == u',' && depth == 0) {
            out << list.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    if (const QString last = list.mid(start).trimmed(); !last.isEmpty()) out << last;
    return out;
}

// One parameter of a declared constructor.
struct Parameter {
    QString type;
    QString name;
};

// Each declared constructor of the class of that (unqualified) name, as its parameters.
QList<QList<Parameter>> constructorsOf(const std::map<QString, QString>& sources, const QString& name) {
    const QRegularExpression declared(QStringLiteral(R"(^[ \t]*(?:explicit\s+)?%1\s*\()").arg(name),
                                      QRegularExpression::MultilineOption);
    static const QRegularExpression trailingName(QStringLiteral(R"(^(.*[\w>*&\s])\b([a-z_]\w*)$)"));
    QList<QList<Parameter>> out;
    for (const auto& [path, text] : sources) {
        for (auto it = declared.globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            const qsizetype open = match.capturedEnd() - 1;
            const qsizetype close = closing(text, open, true);
            if (close < 0) continue;
            QList<Parameter> parameters;
            for (QString item : items(text.mid(open + 1, close - open - 1), true)) {
                item = item.section(u'=', 0, 0).trimmed();
                const auto named = trailingName.match(item);
                parameters << (named.hasMatch() ? Parameter{named.captured(1).trimmed(), named.captured(2)}
                                                : Parameter{item, QString()});
            }
            out << parameters;
        }
    }
    return out;
}

using Check = void (*)(Program&);

struct Row {
    const char* name;
    Check check;
};
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// Five clicks on the welcome picture open the backend sheet; closed without a choice, the next five open
// it again.
void backendSheet(Program& p) {
    ASSERT_TRUE(p.start());
    identity::AuthPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        page = p.app->window().findChild<identity::AuthPage*>();
        return page && page->art()->isVisible();
    }, 30s));
    const auto shownSheet = [page]() -> settings::BackendSheet* {
        for (auto* sheet : page->findChildren<settings::BackendSheet*>())
            if (sheet->isVisible()) return sheet;
        return nullptr;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first opening" : "after closing without a choice");
        for (int i = 0; i < 5; ++i) QTest::mouseClick(page->art(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return shownSheet() != nullptr; }));
        QAbstractButton* cancel = nullptr;
        for (auto* button : shownSheet()->findChildren<QAbstractButton*>())
            if (button->text() == "Cancel") cancel = button;
        ASSERT_NE(cancel, nullptr);
        cancel->click();
        ASSERT_TRUE(waitUntil([&] { return shownSheet() == nullptr; }));
        EXPECT_FALSE(page->model().isChoosingBackend());
    }
}

// Translating the selection of another application types the gateway's answer over it.
void selectionTranslation(Program& p) {
    orvelle::testing::LoopbackGatewayPeer gateway;
    gateway.respondLikeAGateway("Good morning");
    p.home.setSetting("orvelle.gateway.url", gateway.url().toString());
    ASSERT_TRUE(p.signedInBefore());
    orvelle::testing::DesktopSession desktop;
    ASSERT_TRUE(desktop.ready());
    ASSERT_TRUE(desktop.app.set("line", "Guten Morgen"));
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.showsDashboard());
    ASSERT_TRUE(desktop.focus("line"));
    ASSERT_TRUE(desktop.app.select("line", 0, 12));

    settingsmodels::Translation& translation = p.app->model().translation();
    translation.translateSelection("en");
    EXPECT_TRUE(desktop.fieldHolds("line", "Good morning")) << desktop.app.text("line").value_or("?").toStdString();
    EXPECT_TRUE(waitUntil([&] {
        return translation.selectionWork() && translation.selectionWork()->kind() == settingsmodels::Translation::SelectionWork::Kind::landed;
    }));
}

// The key that seals the shared history folder, as the other computer's keychain also holds it.
bool holdTheSharedFolderKey() {
    const auto keychain = storage::applicationSecureStore();
    keychain.remove(containerKeyName);
    return keychain.add(storage::testsupport::testContainerKey(), containerKeyName).isStored();
}

// Records another installation puts in the shared history folder show on the open History screen.
void remoteHistory(Program& p) {
    const QString cloud = p.home.filePath("cloud");
    QDir().mkpath(cloud);
    p.home.setSetting(storage::HistorySyncCoordinator::folderKey(), cloud);
    ASSERT_TRUE(holdTheSharedFolderKey());
    ASSERT_TRUE(p.signedInBefore());
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.showsDashboard());
    auto& history = p.dashboard()->history();
    p.dashboard()->setDestination(DashboardView::Destination::history);
    ASSERT_TRUE(waitUntil([&] {
        return history.model() && history.model()->phase().kind == storage::HistoryListModel::Phase::Case::loaded &&
               p.app->model().historySync().currentSync() != nullptr;
    }, 30s));

    storage::testsupport::Device other(cloud);
    auto sync = other.makeSync();
    sync->start();
    ASSERT_TRUE(other.store->save(storage::testsupport::makeRecord(other.userID, 1.7e9, "Written on the other computer")));
    QCoreApplication::processEvents();
    storage::testsupport::syncNow(*sync);

    EXPECT_TRUE(waitUntil([&] {
        const auto shown = history.visibleRecords();
        return std::any_of(shown.begin(), shown.end(),
                           [](const storage::HistoryRecord& r) { return r.response == "Written on the other computer"; });
    }, 30s));
}

// The sync folder chosen on the profile, by keyboard in the folder dialog: the history syncs through it
// at once, both ways, with another computer that uses the same folder.
void chosenSyncFolder(Program& p) {
    const QString cloud = p.home.filePath("shared with the other computer");
    ASSERT_TRUE(QDir().mkpath(cloud));
    ASSERT_TRUE(holdTheSharedFolderKey());
    ASSERT_TRUE(p.signedInBefore());
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.showsDashboard());
    storage::HistorySyncCoordinator& sync = p.app->model().historySync();
    ASSERT_TRUE(waitUntil([&] { return sync.userID().has_value(); }));
    EXPECT_EQ(sync.currentSync(), nullptr) << "no folder yet";
    const QString user = *sync.userID();

    storage::testsupport::Device other(cloud, user);
    auto otherSync = other.makeSync();
    otherSync->start();
    ASSERT_TRUE(other.store->save(storage::testsupport::makeRecord(user, 1.7e9, "Said on the other computer")));
    QCoreApplication::processEvents();
    storage::testsupport::syncNow(*otherSync);

    p.dashboard()->setDestination(DashboardView::Destination::you);
    // Found afresh each time: the page rebuilds its rows as what they show changes.
    const auto folderButton = [&]() -> QAbstractButton* {
        for (auto* b : p.dashboard()->profileScreen()->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->accessibleName().startsWith("Sync folder: ")) return b;
        return nullptr;
    };
    p.app->window().activateWindow();
    ASSERT_TRUE(waitUntil([&] {
        QAbstractButton* b = folderButton();
        if (b && !b->hasFocus()) b->setFocus();
        return b && b->hasFocus();
    })) << "the folder line's button never had the keyboard";
    EXPECT_EQ(folderButton()->accessibleName(), "Sync folder: none chosen. Choose");
    QTest::keyClick(folderButton(), Qt::Key_Space);
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
        return dialog != nullptr;
    })) << "the folder dialog did not open";
    EXPECT_EQ(dialog->windowTitle(), SyncFolderChooser::title());
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    // Typed where the keyboard is: the dialog puts a selection it makes over a field without focus.
    dialog->activateWindow();
    ASSERT_TRUE(waitUntil([&] {
        if (!name->hasFocus()) name->setFocus();
        return name->hasFocus();
    })) << "the dialog's name field never had the keyboard";
    QTest::keyClicks(name, cloud);
    QTest::keyClick(name, Qt::Key_Return);

    // The folder holds no key yet (this computer wrote it before folders carried one): a sheet asks for
    // a new passphrase, typed twice in hidden fields, Tab between them and Return to confirm.
    settings::SyncPassphraseSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        sheet = p.app->window().findChild<settings::SyncPassphraseSheet*>();
        return sheet && sheet->isVisible();
    })) << "no passphrase sheet";
    EXPECT_EQ(sync.folder(), std::nullopt) << "nothing changes before the passphrase is set";
    ASSERT_NE(sheet->repeatField(), nullptr);
    EXPECT_EQ(sheet->passphraseField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(sheet->repeatField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(sheet->passphraseField()->accessibleName(), "Passphrase");
    const QString passphrase = QStringLiteral("tide tables at dawn");
    p.app->window().activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == sheet->passphraseField(); }))
        << "the sheet's first field does not have the keyboard";
    QTest::keyClicks(QApplication::focusWidget(), passphrase);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), sheet->repeatField());
    QTest::keyClicks(QApplication::focusWidget(), passphrase);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    ASSERT_TRUE(waitUntil([&] { return sync.currentSync() != nullptr; })) << "not synchronising";
    EXPECT_EQ(storage::applicationSecureStore().read(storage::SyncFolderKeys::keychainName(cloud)),
              storage::testsupport::testContainerKey())
        << "the key the folder's journal is under is kept as the folder's";
    EXPECT_TRUE(QFile::exists(platform::cloud::FolderKeyFile::pathIn(cloud)));
    EXPECT_EQ(sync.folder(), cloud);
    // Back in the window (as the window manager activates it once the dialog has gone), the keyboard is
    // on the folder line, which now names the folder.
    EXPECT_TRUE(waitUntil([&] {
        if (!p.app->window().isActiveWindow()) p.app->window().activateWindow();
        const QWidget* focus = QApplication::focusWidget();
        return focus && focus->accessibleName() == "Sync folder: " + cloud + ". Change";
    })) << (QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName().toStdString() : "nothing has the keyboard");
    sync.syncNow();
    const auto texts = [](const std::vector<storage::HistoryRecord>& records) {
        QStringList out;
        for (const auto& r : records) out << r.response;
        return out;
    };
    auto store = p.app->model().historyStore(user);
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(waitUntil([&] { return texts(store->records().value_or(std::vector<storage::HistoryRecord>{})).contains("Said on the other computer"); }));

    ASSERT_TRUE(store->save(storage::testsupport::makeRecord(user, 1.7e9 + 60, "Said on this computer")));
    EXPECT_TRUE(waitUntil([&] {
        sync.syncNow();
        otherSync->syncNow();
        return texts(other.records()).contains("Said on this computer");
    }));
}

// The chosen sync folder's drive is unplugged when the program starts: the profile says the folder cannot
// be reached, a dictation writes nothing where the folder was, and once the drive is back the dictation
// reaches the folder by itself.
void syncFolderAwayAndBack(Program& p) {
    const QString drive = p.home.filePath("drive"), unplugged = p.home.filePath("drive unplugged");
    const QString cloud = drive + "/sync";
    ASSERT_TRUE(QDir().mkpath(cloud));
    ASSERT_TRUE(storage::applicationSecureStore()
                    .write(storage::testsupport::testContainerKey(), storage::SyncFolderKeys::keychainName(cloud))
                    .isStored());
    p.home.setSetting(storage::HistorySyncCoordinator::folderKey(), cloud);
    ASSERT_TRUE(QDir().rename(drive, unplugged));
    ASSERT_TRUE(p.signedInBefore());
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.showsDashboard());
    storage::HistorySyncCoordinator& sync = p.app->model().historySync();
    ASSERT_TRUE(waitUntil([&] { return sync.userID().has_value() && !sync.isOpening(); }));
    EXPECT_EQ(sync.status(), storage::HistorySyncStatus::noAccount);
    const QString paused = "Paused: the sync folder cannot be reached from this device.";
    p.dashboard()->setDestination(DashboardView::Destination::you);
    EXPECT_TRUE(waitUntil([&] {
        for (auto* label : p.dashboard()->profileScreen()->findChildren<ui::TextLabel*>())
            if (label->isVisible() && label->block().text() == paused) return true;
        return false;
    })) << "the profile does not say the folder is away";

    auto store = p.app->model().historyStore(*sync.userID());
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->save(storage::testsupport::makeRecord(*sync.userID(), 1.7e9, "Said while the drive was out")));
    sync.syncNow();
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFileInfo::exists(drive)) << "the folder was made again";

    ASSERT_TRUE(QDir().rename(unplugged, drive));
    ASSERT_TRUE(waitUntil([&] { return sync.status() == storage::HistorySyncStatus::upToDate; }, 30s)) << "not resumed";
    storage::testsupport::Device other(cloud, *sync.userID());
    auto otherSync = other.makeSync();
    otherSync->start();
    EXPECT_TRUE(waitUntil([&] {
        otherSync->syncNow();
        const auto records = other.records();
        return std::any_of(records.begin(), records.end(),
                           [](const storage::HistoryRecord& r) { return r.response == "Said while the drive was out"; });
    }, 30s));
}

// Started while the desktop reports no network, the program refuses a dictation with the offline text.
void startOffline(Program& p) {
    orvelle::testing::NetworkManagerPeer network;
    ASSERT_TRUE(network.isRegistered());
    ASSERT_TRUE(p.start());
    dictation::Dictation& controller = p.app->model().dictation();
    EXPECT_FALSE(p.app->model().networkIsAvailable());
    controller.begin();
    EXPECT_EQ(controller.phase(),
              dictation::DictationPhase::failed("You're offline. Connect to the internet to dictate."));
}

// Moving the installed tree to the Trash asks why, in the uninstall card.
void uninstall(Program& p) {
    ASSERT_TRUE(p.start());
    const QString trash = p.home.filePath("data/Trash/files");
    ASSERT_TRUE(QDir().mkpath(trash));
    ASSERT_TRUE(QDir().rename(p.tree, trash + "/orvelle"));
    EXPECT_TRUE(waitUntil([] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->accessibleName() == "Why are you uninstalling Orvelle?") return true;
        return false;
    }));
}

// Every struct of services and callbacks the program fills, and every product event, reaches something:
// no hook is left empty, the microphone is made ready at start, and each event has a caller in the
// program (or is one this desktop program never sends, with the reason).
void everythingConnected(Program& p) {
    ASSERT_TRUE(p.signedInBefore());
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.showsDashboard());
    dictation::Dictation& controller = p.app->model().dictation();
    EXPECT_TRUE(waitUntil([&] { return controller.hasEngine(); })) << "the microphone was not made ready at start";

    std::map<QString, QStringList> filled = p.app->hooks().entries();
    filled.merge(std::map(p.app->model().hooks().entries()));
    // Hooks left empty on purpose, by the struct (or the class whose constructor takes them) and field, each
    // with the reason.
    struct OnPurpose {
        const char* owner;
        const char* field;
        const char* why;
    };
    const OnPurpose onPurpose[] = {
        {"DeleteEverythingModel::Services", "resetPrivacyGrants", "this desktop keeps no grants per application"},
        {"StreamGateway::Parts", "sockets", "none gives sockets that trust the system's roots"},
        {"StreamGateway::Parts", "engineChunks", "none gives the capture engine's own chunks"},
    };
    const auto leftOnPurpose = [&](const QString& owner, const QString& field) {
        return std::any_of(std::begin(onPurpose), std::end(onPurpose), [&](const OnPurpose& o) {
            return owner == o.owner && field == o.field && *o.why;
        });
    };
    for (auto [name, unset] : filled) {
        unset.removeIf([&](const QString& f) { return leftOnPurpose(name, f.section(u' ', 0, 0)); });
        EXPECT_TRUE(unset.isEmpty()) << name.toStdString() << " leaves empty: " << unset.join(", ").toStdString();
    }

    const QString source = sourceTree();
    ASSERT_FALSE(source.isEmpty());
    const std::map<QString, QString> sources = productionSources(source);
    ASSERT_FALSE(sources.empty());
    const auto lineOf = [](const QString& text, qsizetype at) { return text.left(at).count(u'\n') + 1; };

    // A callback handed to a constructor in the shell as an empty `{}` or a lambda that does nothing is a
    // hook left empty just the same.
    QSet<QString> callableNames;
    static const QRegularExpression callableAlias(QStringLiteral(R"(\busing\s+(\w+)\s*=\s*std::(?:move_only_)?function<)"));
    for (const auto& [path, text] : sources)
        for (auto it = callableAlias.globalMatch(text); it.hasNext();) callableNames.insert(it.next().captured(1));
    const auto callable = [&](const QString& type) {
        static const QRegularExpression lastName(QStringLiteral(R"((\w+)\W*$)"));
        return type.contains("function<") || callableNames.contains(lastName.match(type).captured(1));
    };
    static const QRegularExpression constructed(QStringLiteral(R"((?:\bnew\s+|\bmake_(?:unique|shared)<)(?:\w+::)*(\w+)>?\s*\()"));
    static const QRegularExpression doesNothing(QStringLiteral(R"(^\[[^\]]*\]\s*(?:\([^)]*\))?\s*(?:mutable\s*)?\{\s*\}$)"));
    for (const auto& [path, text] : sources) {
        if (!path.startsWith("app/")) continue;
        for (auto it = constructed.globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            const qsizetype open = match.capturedEnd() - 1;
            const QStringList arguments = items(text.mid(open + 1, closing(text, open) - open - 1), false);
            const QString type = match.captured(1);
            const auto declared = constructorsOf(sources, type);
            for (qsizetype i = 0; i < arguments.size(); ++i) {
                const bool empty = arguments[i] == "{}" || arguments[i] == "{ }";
                if (!empty && !doesNothing.match(arguments[i]).hasMatch()) continue;
                QString field = QStringLiteral("argument ") + QString::number(i + 1);
                bool hook = !empty;
                for (const auto& parameters : declared) {
                    if (parameters.size() < arguments.size()) continue;
                    if (!parameters[i].name.isEmpty()) field = parameters[i].name;
                    if (callable(parameters[i].type)) {
                        hook = true;
                        break;
                    }
                }
                if (hook && !leftOnPurpose(type, field))
                    ADD_FAILURE() << path.toStdString() << ":" << lineOf(text, match.capturedStart()) << " gives "
                                  << type.toStdString() << " " << arguments[i].toStdString() << " as " << field.toStdString();
            }
        }
    }

    // Every struct of those kinds that the shell's code fills by name, or defines, is among those noted
    // (a name noted with its class, "Parts" of "X11NotchInputMonitor::Parts", counts for a nested one
    // defined as plain "Parts"); a struct filled without naming its type could hide a hook from this
    // check, so there is none.
    const QString kinds = QStringLiteral("(?:Dependencies|Services|Parts|Callbacks|Inputs|Ports|Models|Settings|Actions|Target)");
    const QRegularExpression filledByName(QStringLiteral(R"(\b((?:[A-Z]\w*::)?\w*%1)\{)").arg(kinds));
    const QRegularExpression defined(QStringLiteral(R"(\bstruct\s+((?:[A-Z]\w*::)?[A-Z]\w*%1)\s*\{)").arg(kinds));
    static const QRegularExpression unnamed(QStringLiteral(R"((?<![\w>])\{\s*\.\w+\s*=)"));
    // Filled only while onboarding runs, which this signed-in run is past.
    const QStringList notReached = {"OnboardingServices"};
    const auto noted = [&](const QString& name) {
        return notReached.contains(name) ||
               std::any_of(filled.begin(), filled.end(), [&](const auto& entry) {
                   return entry.first == name || entry.first.endsWith("::" + name);
               });
    };
    QDirIterator files(source + "/app", {"*.cpp", "*.h"}, QDir::Files);
    int seen = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.endsWith("_test.cpp")) continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        const auto line = [&](qsizetype at) { return text.left(at).count(u'\n') + 1; };
        for (const QRegularExpression* rx : {&filledByName, &defined}) {
            for (auto it = rx->globalMatch(text); it.hasNext();) {
                const auto match = it.next();
                ++seen;
                EXPECT_TRUE(noted(match.captured(1))) << match.captured(1).toStdString() << " is "
                                                      << (rx == &defined ? "defined" : "filled") << " in "
                                                      << path.toStdString() << ":" << line(match.capturedStart())
                                                      << " but not noted";
            }
        }
        for (auto it = unnamed.globalMatch(text); it.hasNext();)
            ADD_FAILURE() << path.toStdString() << ":" << line(it.next().capturedStart())
                          << " fills a struct without naming its type";
    }
    EXPECT_GT(seen, 10);
    for (const char* name : {"AppModel::Dependencies", "UpdateWatcher::Triggers", "HistoryScreenEnvironment", "ProfileModel::Deletion",
                             "DeleteEverythingModel::Services", "ShortcutRouter::Target", "AppNotchDesktop"})
        EXPECT_TRUE(filled.contains(name)) << name;

    // Each event of the catalogue: the program's function that sends it, or why the program never does. A
    // function counts when its body builds the event and something in the program calls it.
    struct Event {
        const char* name;
        const char* sender;  // "Class::function", "Class::Class" for a constructor, or a free function
        const char* never;
    };
    const char* const keyboard = "an event of the phone keyboard, which this desktop program does not have";
    const Event events[] = {
        {"AppOpened", "AppTelemetry::start", nullptr},
        {"ScreenViewed", "AppTelemetry::screenViewed", nullptr},
        {"TimeSpent", "AppTelemetry::endScreenTime", nullptr},
        {"SignupStarted", "AppSignInTelemetry::signupStarted", nullptr},
        {"CodeResent", "AppSignInTelemetry::codeResent", nullptr},
        {"SignupCancelled", "OutcomeTelemetry::signInOutcome", nullptr},
        {"SignupFailed", "OutcomeTelemetry::signInOutcome", nullptr},
        {"SignupCompleted", "AppTelemetry::accountChanged", nullptr},
        {"PermissionViewed", "PermissionTelemetry::viewed", nullptr},
        {"PermissionGranted", "PermissionTelemetry::granted", nullptr},
        {"PermissionDenied", "PermissionTelemetry::denied", nullptr},
        {"StepSkipped", "onboardingScreens", nullptr},
        {"ShortcutPressed", "AppModel::AppModel", nullptr},
        {"TonePreviewed", nullptr, "previewing a tone belongs to a tone sheet in onboarding, which this program's onboarding does not have"},
        {"OnboardingCompleted", "AppTelemetry::onboardingCompleted", nullptr},
        {"KeyboardEnabled", nullptr, keyboard},
        {"FullAccessGranted", nullptr, keyboard},
        {"AIConsentGiven", nullptr, keyboard},
        {"AIConsentDeclined", nullptr, keyboard},
        {"KeyboardOpenedApp", nullptr, keyboard},
        {"DictationStarted", "Dictation::enterListening", nullptr},
        {"DictationCompleted", "Dictation::recordCompletion", nullptr},
        {"DictationFailed", "Dictation::reportFailure", nullptr},
        {"OptimisationStarted", "Dictation::enterListening", nullptr},
        {"OptimisationCompleted", "Dictation::recordOptimisation", nullptr},
        {"UndoPerformed", "Dictation::finishUndo", nullptr},
        {"ToneSelected", "AppTelemetry::toneSelected", nullptr},
        {"DictionaryWordAdded", "AddWordModel::add", nullptr},
        {"ConnectorConnectStarted", "AppTelemetry::connectorOutcome", nullptr},
        {"ConnectorConnected", "AppTelemetry::connectorOutcome", nullptr},
        {"ConnectorDisconnected", "AppTelemetry::connectorOutcome", nullptr},
        {"LaunchAtLoginToggled", "ProfileModel::applyLaunchAtLogin", nullptr},
        {"AccountDeleted", "AppTelemetry::accountDeleted", nullptr},
        {"AppUninstalled", "OrvelleApplication::startUninstallWatch", nullptr},
        {"LegalLinkClicked", "AppTelemetry::legalLinkClicked", nullptr},
        {"AppCrashed", "HealthTelemetry::report", nullptr},
        {"ErrorOccurred", "HealthTelemetry::errorOccurred", nullptr},
        {"CodeRequested", "AppSignInTelemetry::codeRequested", nullptr},
        {"SignedOut", "ProfileModel::beginSignOut", nullptr},
        {"AccountDeletionViewed", "ProfileModel::setConfirmingDeletion", nullptr},
    };
    const auto read = [&](const QString& relative) {
        const auto found = sources.find(relative);
        return found == sources.end() ? QString() : found->second;
    };
    // A definition starts its line; its body ends on that line or at the next closing brace that starts one.
    struct Body {
        QString path;
        qsizetype start = -1, end = -1;
    };
    const auto bodyOf = [&](const QString& sender) {
        const QRegularExpression definition(QStringLiteral(R"(^(?:[\w:<>,*&][\w:<>,*& ]* )?%1\s*\()").arg(QRegularExpression::escape(sender)),
                                            QRegularExpression::MultilineOption);
        for (const auto& [path, text] : sources) {
            if (!path.endsWith(".cpp")) continue;
            const auto match = definition.match(text);
            if (!match.hasMatch()) continue;
            const qsizetype lineEnd = text.indexOf(u'\n', match.capturedStart());
            const QString first = text.mid(match.capturedStart(), lineEnd - match.capturedStart()).trimmed();
            const qsizetype end = first.endsWith(u'}') && first.contains(u'{') ? lineEnd : text.indexOf("\n}", match.capturedStart());
            return Body{path, match.capturedStart(), end};
        }
        return Body{};
    };
    // A call of the sender elsewhere in the program: through an object, as a pointer to it, or plainly inside
    // a file of its class (or anywhere, for a free function); a constructor by building its class.
    const auto calledFrom = [&](const QString& sender, const Body& body) -> QString {
        const QString cls = sender.contains("::") ? sender.section("::", 0, 0) : QString();
        const QString name = sender.section("::", -1);
        const QString pattern = cls == name
            ? QStringLiteral(R"((?:\bnew\s+|\bmake_(?:unique|shared)<)(?:\w+::)*%1\b)").arg(name)
            : QStringLiteral(R"((?:\.|->)\s*%1\s*\(|&(?:\w+::)*%2::%1\b|(?<plain>(?<![\w:.>~])(?:[a-z]\w*::)*%1\s*\())")
                  .arg(name, cls.isEmpty() ? "\\w+" : cls);
        const QRegularExpression use(pattern);
        static const QRegularExpression declaration(QStringLiteral(R"((?:^|[\w>*&])\s+$)"));
        static const QRegularExpression callWord(QStringLiteral(R"(\b(?:return|co_return|co_await|else)\s+$)"));
        for (const auto& [path, text] : sources) {
            for (auto it = use.globalMatch(text); it.hasNext();) {
                const auto match = it.next();
                const qsizetype at = match.capturedStart();
                if (path == body.path && at >= body.start && at <= body.end) continue;
                const QString lead = text.mid(text.lastIndexOf(u'\n', at) + 1, at - text.lastIndexOf(u'\n', at) - 1);
                const bool plain = match.capturedStart("plain") >= 0;
                if (plain && cls != name) {
                    if (lead.trimmed().endsWith("emit")) continue;  // a signal of the same name
                    if (!cls.isEmpty() && !text.contains(cls + "::")) continue;  // not in a file of its class
                    if (declaration.match(lead).hasMatch() && !callWord.match(lead).hasMatch() && !lead.trimmed().isEmpty()) continue;
                }
                return path + ":" + QString::number(lineOf(text, at));
            }
        }
        return {};
    };
    std::set<QString> listed;
    for (const Event& e : events) {
        const QString name = QString::fromLatin1(e.name);
        listed.insert(name);
        if (!e.sender) {
            EXPECT_TRUE(e.never && *e.never) << e.name;
            continue;
        }
        const QString sender = QString::fromLatin1(e.sender);
        const Body body = bodyOf(sender);
        ASSERT_GE(body.start, 0) << e.sender << " is not defined in the program";
        const QString built = read(body.path).mid(body.start, body.end - body.start);
        const QString builder = name.left(1).toLower() + name.mid(1);
        EXPECT_TRUE(built.contains("TelemetryEvent::" + builder + "(") || built.contains("TelemetryEvents::" + name + "{"))
            << e.name << " is not built in " << e.sender;
        EXPECT_FALSE(calledFrom(sender, body).isEmpty()) << e.name << " is built in " << e.sender << ", which nothing calls";
    }
    // The catalogue's events are all in the table.
    static const QRegularExpression declared(QStringLiteral(R"(^ORV_EVENT\((\w+),)"), QRegularExpression::MultilineOption);
    int declaredCount = 0;
    for (auto it = declared.globalMatch(read("core/TelemetryEvent.h")); it.hasNext(); ++declaredCount) {
        const QString name = it.next().captured(1);
        EXPECT_TRUE(listed.contains(name)) << name.toStdString() << " has no row";
    }
    EXPECT_EQ(declaredCount, int(listed.size()));
}

// A history kept in the old single file, from before each user had a file of their own, shows on the
// History screen's first load; the old file is gone.
void legacyHistory(Program& p) {
    ASSERT_TRUE(p.signedInBefore());
    const auto folder = storage::historyStoreDirectory();
    ASSERT_TRUE(folder.has_value());
    ASSERT_TRUE(QDir().mkpath(*folder));
    const QString legacyPath = QDir(*folder).filePath(storage::HistoryLocation::legacyFileName());
    {
        storage::HistoryStore legacy(legacyPath, std::make_shared<storage::DeviceHistorySealing>(storage::applicationSecureStore()));
        ASSERT_TRUE(legacy.save(storage::testsupport::makeRecord("user-1", 1.7e9, "Written before the split")));
    }
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.showsDashboard());
    auto& history = p.dashboard()->history();
    p.dashboard()->setDestination(DashboardView::Destination::history);
    ASSERT_TRUE(waitUntil([&] {
        return history.model() && history.model()->phase().kind == storage::HistoryListModel::Phase::Case::loaded;
    }, 30s));
    const auto shown = history.visibleRecords();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                            [](const storage::HistoryRecord& r) { return r.response == "Written before the split"; }));
    EXPECT_FALSE(QFile::exists(legacyPath));
}

// The version of this build: on the Profile footer and in the update check's question; a newer version
// the control plane names later joins the footer, and stays there across a change of tab.
void versionAndUpdate(Program& p) {
    orvelle::testing::LoopbackHttpServer controlPlane;
    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    controlPlane.setHandler([answered](const orvelle::testing::HttpRequest& request) {
        if (request.path != "/app/latest") return orvelle::testing::HttpReply::text(404, "");
        // The answer waits until the dashboard is on screen.
        answered.wait_for(30s);
        return orvelle::testing::HttpReply::json(
            200, R"({"version":"9.9.9","build_number":99999,"update_available":true,"update_required":false})");
    });
    p.home.setSetting("orvelle.controlplane.url", controlPlane.baseUrl());
    ASSERT_TRUE(p.signedInBefore());
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.showsDashboard());
    settings::ProfileScreen* profile = p.dashboard()->profileScreen();
    ASSERT_NE(profile, nullptr);
    const auto footerLabel = [profile](const QString& text) {
        for (QLabel* label : profile->findChildren<QLabel*>())
            if (label->text() == text) return true;
        return false;
    };
    const QString version = OrvelleApplication::version();
    ASSERT_FALSE(version.isEmpty());
    EXPECT_EQ(QCoreApplication::applicationVersion(), version);
    p.dashboard()->setDestination(DashboardView::Destination::you);
    EXPECT_TRUE(waitUntil([&] { return footerLabel("Orvelle v" + version); })) << "the footer does not show the version";

    ASSERT_TRUE(waitUntil([&] {
        const auto requests = controlPlane.requests();
        return std::any_of(requests.begin(), requests.end(), [](const auto& r) { return r.path == "/app/latest"; });
    }, 30s));
    const auto build = OrvelleApplication::buildNumber();
    ASSERT_TRUE(build.has_value());
    for (const auto& request : controlPlane.requests()) {
        if (request.path != "/app/latest") continue;
        EXPECT_TRUE(request.query.contains("build=" + QString::number(*build))) << request.query.toStdString();
    }

    answer.set_value();
    // A build with an updater brings the version itself; this one (built without an update key) cannot.
    const bool updatesItself = p.app->model().updater() && p.app->model().updater()->canCheck();
    const auto namesIt = [&] {
        return updatesItself ? footerLabel("v9.9.9 on its way") || footerLabel("v9.9.9 ready")
                             : footerLabel("v9.9.9 available where you got Orvelle");
    };
    EXPECT_TRUE(waitUntil(namesIt, 30s)) << "the footer does not name the newer version";
    p.dashboard()->setDestination(DashboardView::Destination::home);
    p.dashboard()->setDestination(DashboardView::Destination::you);
    QCoreApplication::processEvents();
    EXPECT_TRUE(namesIt());
    EXPECT_FALSE(!updatesItself && footerLabel("v9.9.9 on its way")) << "a promise this build cannot keep";
}

// A visible text label of `root` that reads `text`.
bool showsText(const QWidget& root, const QString& text) {
    for (const ui::TextLabel* label : root.findChildren<ui::TextLabel*>())
        if (label->isVisible() && label->block().text() == text) return true;
    return false;
}

// A dictation made while Profile is shown is on Home's last-dictation card and in History as soon as
// each is shown again, without a refresh.
void screensShowNewDictations(Program& p) {
    // A microphone to dictate with: the output's monitor does not count as one.
    orvelle::testing::PulseTestServer pulse;
    ORV_REQUIRE_PULSE(pulse);
    const auto mic = pulse.addSine("wiring_mic", 48000, "device.bus=usb device.class=sound");
    ASSERT_TRUE(mic);
    p.home.setSetting("microphoneChosenUID", mic->uid);
    orvelle::testing::LoopbackGatewayPeer gateway;
    const QString said = QStringLiteral("Written while the profile was shown.");
    gateway.respondLikeAGateway(said.toUtf8());
    p.home.setSetting("orvelle.gateway.url", gateway.url().toString());
    ASSERT_TRUE(p.signedInBefore());
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.showsDashboard());
    DashboardView* dashboard = p.dashboard();
    auto* sidebar = dashboard->sidebar();
    const auto choose = [sidebar](DashboardView::Destination d) {
        QTest::mouseClick(sidebar, Qt::LeftButton, {}, sidebar->rowRect(int(d)).center().toPoint());
    };
    screens::HomeScreen* home = dashboard->homeScreen();
    ASSERT_TRUE(waitUntil([&] { return showsText(*home, "Nothing dictated on this computer yet."); }, 30s));
    // History has been read once too, before the dictation.
    choose(DashboardView::Destination::history);
    auto* history = dashboard->findChild<screens::HistoryScreen*>();
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(waitUntil([&] { return history->isVisible() && history->shownFace() == screens::HistoryScreenTexts::Face::empty; }, 30s));
    choose(DashboardView::Destination::you);
    ASSERT_EQ(dashboard->destination(), DashboardView::Destination::you);

    AppModel& model = p.app->model();
    const auto saved = [&] {
        const auto store = model.historyStore(QStringLiteral("user-1"));
        if (!store) return false;
        const auto records = store->records();
        return records && std::any_of(records->begin(), records->end(), [&](const auto& r) { return r.response == said; });
    };
    model.handleShortcutPress();
    ASSERT_TRUE(waitUntil([&] { return model.dictation().phase().is(dictation::DictationPhase::Kind::listening); }, 10s));
    model.handleShortcutRelease(1.5);
    ASSERT_TRUE(waitUntil(saved, 30s)) << "the dictation never reached the history file";

    // New labels show on the next turn of the event loop; nothing reloads meanwhile.
    choose(DashboardView::Destination::home);
    EXPECT_TRUE(waitUntil([&] { return showsText(*home, "“" + said); })) << "Home's card";
    EXPECT_TRUE(showsText(*home, "You've written with Orvelle 1 time"));
    choose(DashboardView::Destination::history);
    EXPECT_TRUE(waitUntil([&] { return history->list() && history->list()->isVisible(); })) << "History's list";
    EXPECT_EQ(history->shownFace(), screens::HistoryScreenTexts::Face::list);
    EXPECT_EQ(history->list() ? history->list()->rowCount() : 0, 1);
    const auto shown = dashboard->history().visibleRecords();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const storage::HistoryRecord& r) { return r.response == said; }));
}

// The strip asking for a spoken or a translation language brings the window to Profile, where that
// picker is open.
void pickerRequests(Program& p) {
    ASSERT_TRUE(p.signedInBefore());
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.showsDashboard());
    DashboardView* dashboard = p.dashboard();
    AppModel& model = p.app->model();
    const auto shownSheet = [](const QString& title) -> settings::LanguagesSheet* {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* sheet = qobject_cast<settings::LanguagesSheet*>(w); sheet && sheet->isVisible() && showsText(*sheet, title))
                return sheet;
        return nullptr;
    };
    struct Case {
        const char* name;
        DashboardView::Destination from;
        std::function<void()> request;
        QString title;
    };
    const Case cases[] = {
        {"spoken, from Your Dictionary", DashboardView::Destination::dictionary,
         [&] {
             // Five languages taken: one more heard is suggested, and the strip's "Add" asks for the picker.
             model.spokenLanguages().setPicked({"en", "de", "es", "it", "pt"});
             model.spokenLanguages().offer("fr", true);
             model.spokenLanguages().openPickerForSuggestion();
         },
         settings::LanguagesSheet::spokenTexts.title},
        {"translation, from History", DashboardView::Destination::history, [&] { model.translation().openPicker(); },
         settings::LanguagesSheet::translationTexts.title},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dashboard->setDestination(c.from);
        p.app->window().close();
        ASSERT_TRUE(waitUntil([&] { return !p.app->window().isVisible(); }));
        c.request();
        EXPECT_TRUE(waitUntil([&] { return p.app->window().isVisible(); })) << "the window did not come forward";
        EXPECT_EQ(dashboard->destination(), DashboardView::Destination::you);
        EXPECT_TRUE(dashboard->profileScreen()->isVisible());
        settings::LanguagesSheet* sheet = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (sheet = shownSheet(c.title)) != nullptr; })) << "the picker is not open";
        for (auto* button : sheet->findChildren<QAbstractButton*>())
            if (button->accessibleName() == "Close") button->click();
        ASSERT_TRUE(waitUntil([&] { return shownSheet(c.title) == nullptr; }));
    }
}

struct AppWiring : ::testing::TestWithParam<Row> {
    void SetUp() override {
        if (!qEnvironmentVariableIsSet("ORVELLE_TEST_SESSION"))
            GTEST_SKIP() << "needs the test session's X server, D-Bus, Secret Service and sound server (scripts/run-tests)";
    }
};

TEST_P(AppWiring, ReachesItsTarget) {
    Program program;
    GetParam().check(program);
}

const Row rows[] = {
    {"BackendSheet", backendSheet},
    {"SelectionTranslation", selectionTranslation},
    {"RemoteHistory", remoteHistory},
    {"ChosenSyncFolder", chosenSyncFolder},
    {"SyncFolderAwayAndBack", syncFolderAwayAndBack},
    {"StartOffline", startOffline},
    {"Uninstall", uninstall},
    {"EverythingConnected", everythingConnected},
    {"LegacyHistory", legacyHistory},
    {"VersionAndUpdate", versionAndUpdate},
    {"ScreensShowNewDictations", screensShowNewDictations},
    {"PickerRequests", pickerRequests},
};

INSTANTIATE_TEST_SUITE_P(Rows, AppWiring, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
