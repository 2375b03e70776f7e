// The whole dictation path through real parts: speech played into a sound server of the test's own, the
// real capture engine, the gateway stream against the loopback gateway, the shortcut held on the X server,
// the text typed into another application and read back through the accessibility bus, and the sealed
// history file over the session's Secret Service.
#include "core/UserDefaults.h"
#include "testing/TestPaths.h"
#include "app/AppDictationState.h"
#include "dictation/Dictation.h"
#include "dictation/PulseDictationAudio.h"
#include "dictation/StreamGateway.h"
#include "dictation/X11DictationDesktop.h"
#include "dictation/testsupport/DictationFakes.h"
#include "dictation/testsupport/SpokenAudioMatch.h"
#include "input/desktop/GlobalInputMonitor.h"
#include "input/desktop/X11ModifierWatch.h"
#include "input/shortcut/PushToTalk.h"
#include "input/testsupport/DesktopSession.h"
#include "input/testsupport/UserKeyboard.h"
#include "input/text/FocusedElementProbe.h"
#include "input/text/Selection.h"
#include "core/TokenProviding.h"
#include "speech/audio/InputDeviceWatch.h"
#include "speech/audio/Microphones.h"
#include "speech/audio/testsupport/PulseTestServer.h"
#include "storage/DeviceHistorySealing.h"
#include "storage/HistoryLocation.h"
#include "storage/HistoryStore.h"
#include "storage/SecureStore.h"
#include "testing/EventLoop.h"
#include "testing/LoopbackGatewayPeer.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <thread>
#include <unistd.h>

using namespace orvelle;
using namespace orvelle::app;
using namespace orvelle::dictation;
using namespace std::chrono_literals;
using orvelle::testing::waitUntil;
using Peer = orvelle::testing::LoopbackGatewayPeer;
namespace support = orvelle::dictation::testsupport;

namespace {

constexpr int speechRate = 22050;  // what the synthesiser writes
constexpr int gatewayRate = 16000;

struct EndToEndToken final : TokenProviding {
    Async<TokenResult> token() override { return Async<TokenResult>::ready(QStringLiteral("T1")); }
    Async<TokenResult> refresh(const QString&) override { return Async<TokenResult>::ready(QStringLiteral("T1")); }
};

// The signed-in user's sealed history file in a scratch folder, keyed in the session's Secret Service.
struct SealedHistory {
    QTemporaryDir dir;
    storage::SharedIdentifiers ids = [] {
        auto i = storage::SharedIdentifiers::application();
        i.keyNamespace = "test." + QUuid::createUuid().toString(QUuid::WithoutBraces);
        return i;
    }();
    storage::SecureStore secureStore{
        storage::makeKeychainBackend(ids, storage::applicationKeychainService(), storage::KeychainScope::appOnly), ids};
    QString fileURL = storage::HistoryLocation::fileURL(QStringLiteral("user-1"), dir.path());
    std::shared_ptr<storage::HistoryStore> store =
        std::make_shared<storage::HistoryStore>(fileURL, std::make_shared<storage::DeviceHistorySealing>(secureStore));

    ~SealedHistory() { secureStore.remove(QStringLiteral("history.key")); }

    // The rows as a fresh store over the same file and key reads them.
    std::vector<storage::HistoryRecord> reread() const {
        storage::HistoryStore again(fileURL, std::make_shared<storage::DeviceHistorySealing>(secureStore));
        auto rows = again.records();
        return rows ? *rows : std::vector<storage::HistoryRecord>{};
    }
    bool fileShows(const QString& text) const {
        QFile f(fileURL);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(text.toUtf8());
    }
};

// The application's state for one signed-in user whose history is the sealed file.
struct SignedInApp : fakes::FakeApp {
    std::shared_ptr<HistoryPort> sealed;
    std::shared_ptr<HistoryPort> historyStore(const QString&) override { return sealed; }
};

// What the loopback gateway heard of one utterance and how it compared with the spoken clip.
struct HeardUtterance {
    QJsonObject start;
    QByteArray audio;
    std::optional<support::SpokenAudioMatch> match;
};

// Plays into the pipe source like a microphone in a quiet room: faint noise in real time, and a clip
// when asked. The pipe's buffer is kept small, so what is written reaches the capture at once.
class MicrophoneFeed {
public:
    explicit MicrophoneFeed(const QString& fifo) : fd_(::open(fifo.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK)) {
        if (fd_ < 0) return;
        ::fcntl(fd_, F_SETPIPE_SZ, 4096);
        thread_ = std::thread([this] { run(); });
    }
    ~MicrophoneFeed() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    bool isOpen() const { return fd_ >= 0; }
    void say(const QByteArray& clip) {
        std::lock_guard lock(mutex_);
        clip_ = clip;
        written_ = 0;
    }
    // The whole clip has gone into the pipe.
    bool said() const {
        std::lock_guard lock(mutex_);
        return written_ == clip_.size();
    }

private:
    void run() {
        constexpr auto tick = std::chrono::milliseconds(20);
        constexpr qsizetype block = speechRate / 50 * 2;
        std::minstd_rand random(17);
        std::uniform_int_distribution<int> noise(-200, 200);
        auto next = std::chrono::steady_clock::now();
        while (!stop_) {
            next += tick;
            std::this_thread::sleep_until(next);
            if (std::chrono::steady_clock::now() - next > std::chrono::milliseconds(200)) next = std::chrono::steady_clock::now();
            std::lock_guard lock(mutex_);
            if (written_ < clip_.size()) {
                // The clip's samples never get lost: what the pipe cannot take now is written next time.
                const auto n = ::write(fd_, clip_.constData() + written_, std::min(block, clip_.size() - written_));
                if (n > 0) written_ += n;
                continue;
            }
            QByteArray quiet(block, Qt::Uninitialized);
            for (qsizetype i = 0; i < block; i += 2) {
                const auto v = std::int16_t(noise(random));
                std::memcpy(quiet.data() + i, &v, 2);
            }
            [[maybe_unused]] const auto n = ::write(fd_, quiet.constData(), std::size_t(block));
        }
    }

    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_ = false;
    mutable std::mutex mutex_;
    QByteArray clip_;
    qsizetype written_ = 0;
};

// A window with a push button focused: an application with nothing to type into.
struct ButtonWindow {
    QProcess process;
    // `resourceName`: the instance part of the window's WM_CLASS (a terminal's name makes it one).
    explicit ButtonWindow(const QString& resourceName = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        if (!resourceName.isEmpty()) env.insert("RESOURCE_NAME", resourceName);
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QString::fromStdString(orvelle::testing::siblingProgram("orvelle_button_window_app")), {});
        process.waitForStarted(30000);
    }
    ~ButtonWindow() {
        process.closeWriteChannel();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    bool answered(const QByteArray& line) {
        return waitUntil([&] { return process.canReadLine() || process.waitForReadyRead(50); }, 30s) &&
               process.readLine().trimmed() == line;
    }
    // Shown, and the focused application of the desktop with its button focused. A loaded X server may
    // drop a focus request, so it is asked again until it holds.
    bool focused(orvelle::testing::DesktopSession& s) {
        if (!answered("ready")) return false;
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (process.write("focus\n") < 0 || !answered("ok")) return false;
            if (waitUntil([&] {
                    const auto front = s.workspace.frontmost();
                    const auto element = s.ax.focusedElement(process.processId());
                    return front && front->pid == process.processId() && element && *element &&
                           (*element)->name() == "continue";
                }, 3s))
                return true;
        }
        return false;
    }
};

class DictationEndToEnd : public ::testing::Test {
protected:
    // Declared before the peer: its responder reads them on the peer's thread until the peer is gone.
    mutable std::mutex mutex;
    std::vector<float> expected;  // the clip being spoken, at the gateway's rate
    QString answer;
    QStringList partials;
    QList<HeardUtterance> heard;

    orvelle::testing::DesktopSession s;
    input::Selection selection{s.ax, s.workspace, s.keys, *QGuiApplication::clipboard(), s.clock};
    input::FocusedElementProbe probe{selection};
    input::X11GlobalInputMonitor monitor{s.raw};
    input::X11ModifierWatch shortcutWatch{s.raw};
    orvelle::testing::UserKeyboard user;

    // Its own sound server: a microphone list with no other test's devices in it.
    orvelle::testing::PrivatePulseServer privateSound;
    orvelle::testing::PulseTestServer server;
    QTemporaryDir scratch;
    QString fifo = scratch.filePath(QStringLiteral("microphone.fifo"));
    std::optional<speech::AudioInputDevice> microphone;
    std::unique_ptr<MicrophoneFeed> feed;
    InMemoryUserDefaults defaults;
    std::shared_ptr<speech::InputDeviceWatch> watch;
    std::unique_ptr<speech::Microphones> microphones;

    Peer peer;
    QObject context;
    SealedHistory history;
    std::shared_ptr<SignedInApp> app = std::make_shared<SignedInApp>();
    std::unique_ptr<Dictation> controller;
    std::unique_ptr<input::PushToTalk> pushToTalk;
    QStringList previews;
    int copiedNotices = 0;
    bool copiedIntoTerminal = false;

    void SetUp() override {
        if (!qEnvironmentVariableIsSet("ORVELLE_TEST_SESSION"))
            GTEST_SKIP() << "needs the session of scripts/run-tests (X server, sound server, Secret Service)";
        ORV_REQUIRE_PULSE(server);
        ASSERT_TRUE(s.ready());
        ASSERT_TRUE(user.isOpen());
        ASSERT_TRUE(s.raw.isWatching());

        microphone = server.addPipe(QStringLiteral("speech"), fifo, speechRate,
                                    QStringLiteral("device.bus=usb device.class=sound"));
        ASSERT_TRUE(microphone);
        feed = std::make_unique<MicrophoneFeed>(fifo);
        ASSERT_TRUE(feed->isOpen());
        defaults.setBoolean(QStringLiteral("mac.onboarding.complete"), true);
        defaults.setBoolean(QStringLiteral("dictationSoundsEnabled"), false);
        speech::Microphones::setChosenUID(defaults, microphone->uid);
        watch = speech::InputDeviceWatch::create(server.context(), server.reads());
        microphones = std::make_unique<speech::Microphones>(watch, defaults, s.clock);
        ASSERT_TRUE(waitUntil([&] {
            microphones->refresh();
            return !microphones->ranked().empty() && microphones->ranked().front().uid == microphone->uid;
        }));

        answerLikeTheGateway();
        auto audio = std::make_shared<PulseDictationAudio>(server.context(), server.reads(), *microphones, defaults,
                                                           s.clock);
        auto gateway = std::make_shared<StreamGateway>(StreamGateway::Parts{
            .url = [this] { return std::optional(peer.url()); },
            .tokens = std::make_shared<EndToEndToken>(),
            .clock = s.clock,
            .context = &context,
        });
        auto desktop = std::make_shared<X11DictationDesktop>(X11DictationDesktop::Parts{
            .probe = probe,
            .keys = s.keys,
            .selection = selection,
            .accessibility = s.ax,
            .workspace = s.workspace,
            .monitor = monitor,
            .clipboard = *QGuiApplication::clipboard(),
        });
        app->sealed = std::make_shared<StoreHistory>(history.store);
        controller = std::make_unique<Dictation>(Dictation::Ports{audio, gateway, desktop, app}, defaults, s.clock);
        QObject::connect(controller.get(), &Dictation::previewChanged, &context,
                         [this] { previews.append(controller->preview()); });
        controller->onCopiedToClipboard = [this](bool intoTerminal) {
            ++copiedNotices;
            copiedIntoTerminal = intoTerminal;
        };

        // The shortcut as the application wires it: the system-wide watch of the X server's raw keys.
        Dictation* c = controller.get();
        pushToTalk = std::make_unique<input::PushToTalk>(
            input::PushToTalk::Callbacks{
                .onPress = [c] { c->begin(); },
                .onRelease = [c](std::optional<double> heldFor) { c->endUtterance(heldFor); },
                .onLock = [c] { c->lockHandsFree(); },
            },
            shortcutWatch, s.clock, defaults, [](input::ShortcutTelemetryKey, bool) {});
        pushToTalk->start();
        ASSERT_TRUE(pushToTalk->hasEventTap());
    }

    void TearDown() override {
        if (pushToTalk) pushToTalk->stop();
        if (controller) controller->shutdown();
        waitUntil([&] { return peer.openConnections() == 0; }, 10s);
    }

    // Starts and stops are answered like a gateway: ready, two partials while the audio flows, and the
    // cleaned final once the audio it heard is the clip that was spoken.
    void answerLikeTheGateway() {
        peer.setResponder([this](const Peer::Message& m) -> QList<QByteArray> {
            std::lock_guard lock(mutex);
            if (m.binary) {
                if (heard.isEmpty()) return {};
                HeardUtterance& u = heard.last();
                u.audio.append(m.bytes);
                const qsizetype chunks = u.audio.size() / 3200;
                const qsizetype before = (u.audio.size() - m.bytes.size()) / 3200;
                for (qsizetype at : {qsizetype(3), qsizetype(8)})
                    if (before < at && chunks >= at)
                        return {frame(u.start, {{"type", "partial"}, {"text", partials.value(at == 3 ? 0 : 1)}})};
                return {};
            }
            const QJsonObject o = m.json();
            const QString type = o.value("type").toString();
            if (type == "start") {
                heard.append(HeardUtterance{o, {}, {}});
                return {frame(o, {{"type", "ready"}})};
            }
            if (type == "stop" && !heard.isEmpty()) {
                HeardUtterance& u = heard.last();
                u.match = support::matchSpokenAudio(expected, support::samplesOf(u.audio), gatewayRate);
                if (!u.match->lengthMatches() || !u.match->correlates())
                    return {frame(u.start, {{"type", "error"}, {"code", "OVERLOADED"}})};
                return {frame(u.start, {{"type", "cleaned"}, {"text", answer}, {"ms", 12}, {"language", "en"}})};
            }
            return {};
        });
    }
    static QByteArray frame(const QJsonObject& start, QJsonObject fields) {
        fields.insert("utterance_id", start.value("utterance_id"));
        return QJsonDocument(fields).toJson(QJsonDocument::Compact);
    }

    // Scripts the gateway's answers to the next utterance, whose speech is `clip`.
    void script(const QByteArray& clip, const QString& final, QStringList shown) {
        std::lock_guard lock(mutex);
        expected = support::resampled(support::samplesOf(clip), speechRate, gatewayRate);
        answer = final;
        partials = std::move(shown);
    }
    qsizetype heardBytes() const {
        std::lock_guard lock(mutex);
        return heard.isEmpty() ? 0 : heard.last().audio.size();
    }
    std::optional<HeardUtterance> lastHeard() const {
        std::lock_guard lock(mutex);
        if (heard.isEmpty()) return std::nullopt;
        return heard.last();
    }

    // Speaks the clip into the microphone once the capture runs and waits until the gateway has heard all
    // of it and half a second of the quiet after it.
    void speak(const QByteArray& clip) {
        ASSERT_TRUE(waitUntil([&] { return heardBytes() > 0; }, 30s)) << "no audio reached the gateway";
        feed->say(clip);
        ASSERT_TRUE(waitUntil([&] { return feed->said(); }, 30s));
        const qsizetype after = heardBytes();
        ASSERT_TRUE(waitUntil([&] { return heardBytes() >= after + gatewayRate; }, 30s));
    }

    // Holds the shortcut while the clip is spoken.
    void dictate(const QByteArray& clip) {
        user.down("Control_R");
        const bool listening = waitUntil([&] { return controller->phase() == DictationPhase::listening(); }, 30s);
        if (listening) speak(clip);
        user.up("Control_R");
        ASSERT_TRUE(listening) << controller->phase().description().toStdString();
        ASSERT_TRUE(waitUntil([&] { return controller->phase() != DictationPhase::listening(); }, 30s));
    }

    void expectTheGatewayHeardTheClip() {
        const auto u = lastHeard();
        ASSERT_TRUE(u && u->match);
        EXPECT_TRUE(u->match->lengthMatches())
            << "spoken " << u->match->receivedSeconds << " s of a " << u->match->clipSeconds << " s clip";
        EXPECT_GE(u->match->correlation, 0.9);
    }

    // The focused field's text as the accessibility bus reports it.
    std::optional<QString> focusedText() {
        const auto element = s.ax.focusedElement(s.app.pid());
        if (!element || !*element) return std::nullopt;
        const auto value = (*element)->value();
        return value ? std::optional(*value) : std::nullopt;
    }
    bool focusedFieldReads(const QString& text) {
        return waitUntil([&] { return focusedText() == text; }, 30s);
    }
    bool idle() {
        return waitUntil([&] { return controller->phase() == DictationPhase::idle() && !controller->isDelivering(); },
                         30s);
    }
    // The failure the strip shows, once it is `text`; how long it took from `since`.
    std::optional<std::chrono::milliseconds> failsWith(const QString& text, std::chrono::steady_clock::time_point since) {
        if (!waitUntil([&] { return controller->phase() == DictationPhase::failed(text); }, 30s)) return std::nullopt;
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since);
    }
};

TEST_F(DictationEndToEnd, SpeechHeldOnTheShortcutIsTypedIntoTheFocusedFieldAndSealedInHistory) {
    const QByteArray clip = orvelle::testing::synthesiseSpeech(QStringLiteral("Please send the report by Friday."));
    ASSERT_GT(clip.size(), speechRate * 2);  // over a second of speech
    const QString final = QStringLiteral("Please send the report by Friday.");
    script(clip, final, {QStringLiteral("please send"), QStringLiteral("please send the report")});
    ASSERT_TRUE(s.app.set(QStringLiteral("line"), QString()));
    ASSERT_TRUE(s.focus(QStringLiteral("line")));

    ASSERT_NO_FATAL_FAILURE(dictate(clip));
    ASSERT_TRUE(focusedFieldReads(final)) << focusedText().value_or("(unreadable)").toStdString();
    ASSERT_TRUE(idle());
    expectTheGatewayHeardTheClip();
    const auto start = lastHeard()->start;
    EXPECT_FALSE(start.contains("mode"));
    EXPECT_EQ(start.value("app").toString(), s.workspace.frontmost()->name);
    EXPECT_EQ(peer.handshakes().first().header("authorization"), "Bearer T1");
    EXPECT_TRUE(previews.contains("please send")) << previews.join(" | ").toStdString();
    EXPECT_TRUE(previews.contains("please send the report")) << previews.join(" | ").toStdString();
    EXPECT_EQ(controller->textAtCaret(), final);
    EXPECT_EQ(copiedNotices, 0);

    ASSERT_TRUE(waitUntil([&] { return !history.reread().empty(); }, 30s));
    const auto rows = history.reread();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].response, final);
    EXPECT_EQ(rows[0].kind, storage::HistoryRecord::Kind::dictation);
    EXPECT_EQ(rows[0].userID, "user-1");
    EXPECT_FALSE(history.fileShows(final)) << "the history file holds the text in the clear";
}

// Hands-free is ended by pressing the shortcut again, and the user is still holding it when the final
// arrives: held from a real keyboard, Right Ctrl must not turn the typed letters into Ctrl shortcuts
// (Ctrl+A then a letter would replace the field), and the text lands exactly after what was there.
TEST_F(DictationEndToEnd, AFinalArrivingWhileTheShortcutIsStillHeldLandsExactly) {
    const QByteArray clip = orvelle::testing::synthesiseSpeech(QStringLiteral("Call Anna back about the car."));
    ASSERT_GT(clip.size(), speechRate * 2);
    const QString final = QStringLiteral("Call Anna back about the car.");
    script(clip, final, {QStringLiteral("call anna"), QStringLiteral("call anna back")});
    const QString kept = QStringLiteral("Already here. ");
    ASSERT_TRUE(s.app.set(QStringLiteral("line"), kept));
    ASSERT_TRUE(s.focus(QStringLiteral("line")));
    orvelle::testing::UserKeyboard keyboard(orvelle::testing::UserKeyboard::Device::keyboard);
    ASSERT_TRUE(keyboard.isOpen());

    // Tap, press again: hands-free.
    keyboard.tap("Control_R");
    keyboard.down("Control_R");
    ASSERT_TRUE(waitUntil([&] { return pushToTalk->isLocked(); }, 30s));
    keyboard.up("Control_R");
    ASSERT_TRUE(waitUntil([&] { return controller->phase() == DictationPhase::listening(); }, 30s));
    ASSERT_NO_FATAL_FAILURE(speak(clip));

    // The press that ends it, held while the answer comes and is typed.
    keyboard.down("Control_R");
    ASSERT_TRUE(focusedFieldReads(kept + final)) << focusedText().value_or("(unreadable)").toStdString();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(waitUntil([&] { return controller->textAtCaret() == final; }));
    keyboard.up("Control_R");
    expectTheGatewayHeardTheClip();
    EXPECT_EQ(copiedNotices, 0);
    const auto done = app->eventsOf<TelemetryEvents::DictationCompleted>();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done.back().delivery, Delivery::typed);
    // Letting go of the key changes nothing more in the field, and starts nothing.
    orvelle::testing::spinFor(300ms);
    EXPECT_EQ(s.app.text(QStringLiteral("line")), kept + final);
    EXPECT_EQ(controller->phase(), DictationPhase::idle());
}

// A window with no field: the text goes to the clipboard. The strip is told when that window is a
// terminal's (known by its class), which pastes with other keys.
TEST_F(DictationEndToEnd, WithNoFieldToTypeIntoTheTextGoesToTheClipboard) {
    const QByteArray clip = orvelle::testing::synthesiseSpeech(QStringLiteral("Remember to water the plants."));
    ASSERT_GT(clip.size(), speechRate * 2);
    const QString final = QStringLiteral("Remember to water the plants.");
    const QString untouched = QStringLiteral("left as it was");
    ASSERT_TRUE(s.app.set(QStringLiteral("line"), untouched));
    const std::pair<QString, bool> windows[] = {{QString(), false}, {QStringLiteral("xterm"), true}};
    int round = 0;
    for (const auto& [resourceName, terminal] : windows) {
        SCOPED_TRACE(terminal ? "a terminal" : "a window with a button");
        ++round;
        script(clip, final, {QStringLiteral("remember"), QStringLiteral("remember to water")});
        QGuiApplication::clipboard()->clear();
        ButtonWindow buttons(resourceName);
        ASSERT_TRUE(buttons.focused(s));

        ASSERT_NO_FATAL_FAILURE(dictate(clip));
        ASSERT_TRUE(waitUntil([&] { return copiedNotices == round; }, 30s));
        EXPECT_EQ(copiedIntoTerminal, terminal);
        ASSERT_TRUE(idle());
        EXPECT_EQ(QGuiApplication::clipboard()->text(), final);
        expectTheGatewayHeardTheClip();
        EXPECT_FALSE(controller->textAtCaret());
        const auto done = app->eventsOf<TelemetryEvents::DictationCompleted>();
        ASSERT_EQ(done.size(), std::size_t(round));
        EXPECT_EQ(done.back().delivery, Delivery::clipboard);
        EXPECT_EQ(s.app.text(QStringLiteral("line")), untouched) << "nothing was typed into the other window";
    }
    ASSERT_TRUE(waitUntil([&] { return history.reread().size() == 2; }, 30s));
    EXPECT_EQ(history.reread().at(0).response, final);
}

TEST_F(DictationEndToEnd, ASpokenRewriteReplacesTheSelectionAndUndoBringsTheOriginalBack) {
    const QString original = QStringLiteral("meeting moved to friday");
    ASSERT_TRUE(s.app.set(QStringLiteral("line"), original));
    ASSERT_TRUE(s.focus(QStringLiteral("line")));
    ASSERT_TRUE(s.app.select(QStringLiteral("line"), 0, original.size()));
    ASSERT_TRUE(waitUntil([&] { return selection.readSelectedText() == original; }, 30s));

    const QByteArray clip = orvelle::testing::synthesiseSpeech(QStringLiteral("Make it a polite sentence."));
    ASSERT_GT(clip.size(), speechRate * 2);
    const QString rewrite = QStringLiteral("The meeting has moved to Friday.");
    script(clip, rewrite, {QStringLiteral("make it"), QStringLiteral("make it a polite")});

    // The strip's Optimize control, then its Use it control once the instruction is spoken.
    ASSERT_TRUE(controller->optimiseSelection());
    ASSERT_EQ(controller->phase(), DictationPhase::listening());
    ASSERT_NO_FATAL_FAILURE(speak(clip));
    controller->endUtterance(std::nullopt);

    ASSERT_TRUE(focusedFieldReads(rewrite)) << focusedText().value_or("(unreadable)").toStdString();
    ASSERT_TRUE(waitUntil([&] { return controller->canUndoRewrite(); }, 30s));
    expectTheGatewayHeardTheClip();
    const auto start = lastHeard()->start;
    EXPECT_EQ(start.value("mode").toString(), "optimise");
    EXPECT_EQ(start.value("selection").toString(), original);
    ASSERT_TRUE(waitUntil([&] { return !history.reread().empty(); }, 30s));
    auto rows = history.reread();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].kind, storage::HistoryRecord::Kind::optimised);
    EXPECT_EQ(rows[0].response, rewrite);
    EXPECT_FALSE(history.fileShows(rewrite));

    ASSERT_TRUE(controller->undoRewrite());
    ASSERT_TRUE(focusedFieldReads(original)) << focusedText().value_or("(unreadable)").toStdString();
    ASSERT_TRUE(idle());
    EXPECT_FALSE(controller->canUndoRewrite());
    EXPECT_EQ(app->eventsOf<TelemetryEvents::UndoPerformed>().size(), 1u);
    // The undone rewrite leaves no row behind.
    ASSERT_TRUE(waitUntil([&] { return history.reread().empty(); }, 30s));
}

// The microphone pulled out while the user speaks, the shortcut pressed with none left, the same microphone
// plugged in again: each step says so at once, and the next dictation on the returned microphone lands.
TEST_F(DictationEndToEnd, AMicrophoneThatGoesAndComesBackTellsEachStepAndDictatesAgain) {
    const QByteArray clip = orvelle::testing::synthesiseSpeech(QStringLiteral("Book the room for Tuesday."));
    ASSERT_GT(clip.size(), speechRate * 2);
    const QString first = QStringLiteral("Book the room for Tuesday.");
    script(clip, first, {QStringLiteral("book"), QStringLiteral("book the room")});
    ASSERT_TRUE(s.app.set(QStringLiteral("line"), QString()));
    ASSERT_TRUE(s.focus(QStringLiteral("line")));

    // Pulled out after speech in a dictation started from the strip, with nothing to take over: what was
    // heard is delivered, then the sentence.
    controller->beginFromClick();
    ASSERT_EQ(controller->phase(), DictationPhase::listening());
    ASSERT_NO_FATAL_FAILURE(speak(clip));
    const QString uid = microphone->uid;
    feed.reset();  // its writer goes with the source
    const auto pulled = std::chrono::steady_clock::now();
    ASSERT_TRUE(server.remove(*microphone));
    const auto leftWithNone = failsWith(QStringLiteral("No microphone left to listen with"), pulled);
    ASSERT_TRUE(leftWithNone) << controller->phase().description().toStdString();
    EXPECT_LT(*leftWithNone, 10s);
    EXPECT_TRUE(focusedFieldReads(first)) << focusedText().value_or("(unreadable)").toStdString();
    expectTheGatewayHeardTheClip();

    // Pressed with no microphone: refused at once, never listening on the output's monitor.
    ASSERT_TRUE(waitUntil([&] { return microphones->ranked().empty(); }, 30s));
    const auto pressed = std::chrono::steady_clock::now();
    user.down("Control_R");
    const auto noneFound = failsWith(QStringLiteral("No microphone found"), pressed);
    user.up("Control_R");
    ASSERT_TRUE(noneFound) << controller->phase().description().toStdString();
    EXPECT_LT(*noneFound, 5s);
    // That was a tap: the next press must not count as its second.
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<input::ShortcutHold::Idle>(pushToTalk->hold().phase); }, 30s));

    // The same microphone again (a new device of the server under the same name): the next dictation lands.
    microphone = server.restore(uid);
    ASSERT_TRUE(microphone);
    // As a desktop does with a microphone plugged in, the server records from it by default.
    ASSERT_TRUE(server.context().setDefaultSource(uid));
    feed = std::make_unique<MicrophoneFeed>(fifo);
    ASSERT_TRUE(feed->isOpen());
    ASSERT_TRUE(waitUntil([&] { return !microphones->ranked().empty() && microphones->ranked().front().uid == uid; }, 30s));
    const QByteArray again = orvelle::testing::synthesiseSpeech(QStringLiteral("Then send the agenda."));
    ASSERT_GT(again.size(), speechRate);
    const QString second = QStringLiteral("Then send the agenda.");
    script(again, second, {QStringLiteral("then"), QStringLiteral("then send")});
    ASSERT_TRUE(s.app.set(QStringLiteral("line"), QString()));
    ASSERT_TRUE(s.focus(QStringLiteral("line")));
    ASSERT_NO_FATAL_FAILURE(dictate(again));
    ASSERT_TRUE(focusedFieldReads(second)) << focusedText().value_or("(unreadable)").toStdString();
    ASSERT_TRUE(idle());
    expectTheGatewayHeardTheClip();
    EXPECT_EQ(controller->capturingOn()->uid, uid);
}

}  // namespace
