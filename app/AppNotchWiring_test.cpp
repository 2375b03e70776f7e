/*
 * Tests the strip's wiring inside a complete application model whose audio, windows, screens and
 * services are replaced by fakes. The fixture attaches the strip to the model and keeps the fakes
 * at hand, so a test can press keys, call the panel's buttons or the controller's callbacks, and
 * then look at the fake window, the error entries and the log. Dictionary calls stay open until
 * the test answers them, which makes the order of requests visible. The last test paints the
 * screens that show the shortcut and reads their texts.
 */
#include "app/AppNotchWiring.h"
#include "app/testsupport/ModelParts.h"

#include "app/AppOnboardingHost.h"
#include "app/MenuBarPanel.h"
#include "app/AppModel.h"
#include "core/APIErrorLog.h"
#include "dictation/Dictation.h"
#include "dictation/testsupport/DictationFakes.h"
#include "dictionary/DictionaryService.h"
#include "identity/testsupport/FakeAuthRepository.h"
#include "input/desktop/X11Connection.h"
#include "input/desktop/X11Keyboard.h"
#include "input/desktop/X11RawInput.h"
#include "input/testsupport/FakeDesktop.h"
#include "input/shortcut/ShortcutPicker.h"
#include "input/shortcut/ShortcutPickerModel.h"
#include "input/testsupport/FakeModifierWatch.h"
#include "input/text/KeystrokeInsertion.h"
#include "input/text/CorrectionWatcher.h"
#include "input/text/Selection.h"
#include "notch/NotchPanel.h"
#include "notch/NotchPillStrip.h"
#include "notch/NotchStrip.h"
#include "notch/NotchScreenInfo.h"
#include "notch/testsupport/FakeNotchPlatform.h"
#include "notch/testsupport/FixedMeasurer.h"
#include "onboarding/ShortcutKeyScreen.h"
#include "screens/DashSidebar.h"
#include "telemetry/TelemetryStack.h"
#include "testing/EventLoop.h"
#include "testing/LogCapture.h"
#include "testing/ManualClock.h"
#include "settingsmodels/testsupport/SelectionFakes.h"
#include "ui/testsupport/PaintedText.h"
#include "ui/testsupport/Screens.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

namespace orvelle::app {
namespace {

using namespace std::chrono_literals;
using PhaseKind = dictation::DictationPhase::Kind;

// The dictionary service with answers the test gives, one call at a time.
class FakeDictionary final : public dictionary::DictionaryService {
public:
    std::vector<std::pair<QString, QString>> learned;  // (word, heard as), in call order
    std::vector<QString> removed;
    // Calls that are still open, oldest first. Each learn or remove adds a promise at the back,
    // and the answering helpers below take from the front.
    std::deque<Async<services::ControlPlaneResult<dictionary::DictionaryWord>>::Promise> learning;
    std::deque<Async<services::ControlPlaneResult<services::Done>>::Promise> removing;

    Async<services::ControlPlaneResult<QList<dictionary::DictionaryWord>>> list(const std::optional<QString>&, const std::optional<QString>&,
                                                          const QString&, bool) override {
        return Async<services::ControlPlaneResult<QList<dictionary::DictionaryWord>>>::ready(QList<dictionary::DictionaryWord>{});
    }
    Async<services::ControlPlaneResult<dictionary::DictionaryWord>> add(const QString&, const std::optional<QString>&,
                                                  const std::optional<QString>&) override {
        // Learned words go through learn, so add answers with a failure instead of a word that
        // could pass for a learned one.
        return Async<services::ControlPlaneResult<dictionary::DictionaryWord>>::ready(std::unexpected(services::ControlPlaneFailure::malformedResponse()));
    }
    Async<services::ControlPlaneResult<dictionary::DictionaryWord>> learn(const QString& word, const QString& heardAs) override {
        // The call is noted before it is answered, so the size of learned tells how many requests
        // the wiring has made, including the open one.
        learned.emplace_back(word, heardAs);
        learning.emplace_back();
        return learning.back().future();
    }
    Async<services::ControlPlaneResult<services::Done>> remove(const QString& id) override {
        removed.push_back(id);
        removing.emplace_back();
        return removing.back().future();
    }
    Async<QStringList> clearAll(const QStringList&) override { return Async<QStringList>::ready({}); }

    // Answers the oldest open call and lets its continuation run.
    void learnedAs(const QString& id) {
        // Only the id is filled in, as the wiring takes nothing else from the answer; the word
        // shown in the notice comes from the rule.
        dictionary::DictionaryWord word;
        word.id = id;
        take(learning).resolve(word);
    }
    void learnFails(services::ControlPlaneFailure failure) { take(learning).resolve(std::unexpected(std::move(failure))); }
    void removeAnswers(services::ControlPlaneResult<services::Done> result) { take(removing).resolve(std::move(result)); }

private:
    // Copies the oldest promise out and removes it before the caller resolves it. A continuation
    // that sends the next request therefore adds to a queue that no longer holds the answered one.
    // A call must be open when this is used.
    template <typename P>
    static P take(std::deque<P>& open) {
        EXPECT_FALSE(open.empty());
        P p = open.front();
        open.pop_front();
        return p;
    }
};

// The application model with its dictation controller over in-memory audio, desktop and gateway, and the
// strip over fake windows, screens and monitors; the correction watcher over a fake desktop.
struct StripWiring : ::testing::Test, testing::ModelParts {
    // Stands in for the keyboard: a test calls its handler with the set of keys now held.
    testing::FakeModifierWatch watch;
    testing::LogCapture log;
    std::vector<APIErrorLog::Entry> errors;

    std::shared_ptr<FakeDictionary> dictionary = std::make_shared<FakeDictionary>();

    // The correction watcher's desktop.
    input::X11Connection noX{QByteArray(":65000")};
    // These parts take references to the ones declared above them, so their order here is also the
    // order in which they must be built.
    input::X11RawInput noRaw{noX};
    input::X11Keyboard keyboard{noX, noRaw, clock};
    testing::FakeWorkspace workspace;
    input::KeystrokeInsertion keys{keyboard, workspace};
    testing::FakeAccessibility ax;
    testing::FakeInputMonitor input;
    input::Selection selection{ax, workspace, keys, *QGuiApplication::clipboard(), clock};
    // The wiring fills this watcher's callbacks, and the tests call them directly to play the part
    // of a user's edit.
    input::CorrectionWatcher corrections{selection, input};

    // The strip's desktop.
    testing::FixedMeasurer measurer;
    testing::FakeScreens screens;
    notch::ConfiguredNotchScreenInfo screenInfo;
    testing::FakeMonitor monitor;
    testing::FakeSelectionProbe probe;
    // Not owned. It stays null until the panel asks for its window, and then points at the surface
    // the panel holds.
    testing::FakePanelSurface* window = nullptr;

    // Declared after the fakes it refers to, so they exist before it is built and outlive it.
    std::unique_ptr<AppModel> model;

    StripWiring() {
        // A fixed wall time, so entries stamped from the clock do not depend on the day the test
        // runs.
        clock.setWallNow(QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC));
        // The sink is shared by the whole process and this one captures the fixture, so the
        // destructor has to replace it.
        APIErrorLog::setSink([this](const APIErrorLog::Entry& e) { errors.push_back(e); });
        // Set before the model exists, since the wiring shows the strip at session start only when
        // onboarding is complete.
        defaults.setBoolean(QStringLiteral("mac.onboarding.complete"), true);
        defaults.setBoolean(QStringLiteral("dictationSoundsEnabled"), false);
        screens.list.push_back(ui::DisplayScreen{std::uint32_t(1), QRectF(0, 0, 1440, 900), 0, true, nullptr});
        auto d = dependencies();
        // The model listens to the fake watch, which is how a test's key presses reach
        // push-to-talk.
        d.shortcutWatch = &watch;
        model = std::make_unique<AppModel>(std::move(d));
        model->attachNotch(
            AppNotchDesktop{
                .measurer = measurer,
                .screens = screens,
                .screenInfo = screenInfo,
                .monitor = monitor,
                .selection = probe,
                .microphones = microphones,
                .corrections = corrections,
                .makePanel = [this]() -> std::unique_ptr<notch::NotchPanelSurface> {
                    auto surface = std::make_unique<testing::FakePanelSurface>();
                    // The raw pointer is taken before ownership passes to the panel; afterwards
                    // this is the test's only way to the window.
                    window = surface.get();
                    return surface;
                },
                .makeCoachMark = [] { return std::make_unique<testing::FakeCoachSurface>(); },
            },
            dictionary);
    }
    ~StripWiring() override {
        // The model goes first, while the fakes it uses are alive and errors it records on the way
        // out still have somewhere to go.
        model.reset();
        APIErrorLog::setSink({});
    }

    AppNotchWiring& notch() { return *model->notch(); }
    notch::NotchPanel& panel() { return notch().panel(); }
    dictation::Dictation& controller() { return model->dictation(); }
    // False as well when no window was ever made, so tests can ask before the first show.
    bool stripShown() const { return window && window->visible; }
    void startSession() {
        // Restoring opens a request that the fake repository answers with a signed-in user. The
        // session is then made active, which is what lets the strip appear.
        model->auth().restore(0);
        repo.restores.answer(std::optional(identity::AuthUser{"user-1", "ada@example.com", QStringLiteral("Ada"), std::nullopt, false}));
        model->setSessionActive(true);
    }
    bool phaseIs(PhaseKind kind) {
        // Waits rather than reading once, because the controller may reach a phase only after
        // queued work has run.
        return testing::waitUntil([&] { return controller().phase().is(kind); });
    }
    QStringList errorSummaries() const {
        QStringList out;
        for (const auto& e : errors) out << e.summary;
        return out;
    }
};

// Follows the strip through signing in, onboarding taking it away and giving it back, and the end
// of the session. The token counters tell a new collapse or expansion from a strip that merely
// stayed visible.
TEST_F(StripWiring, TheStripFollowsTheSessionTheShortcutAndTheOnboardingFlag) {
    ASSERT_NE(model->notch(), nullptr);
    model->handleShortcutPress();  // signed out: nothing
    EXPECT_FALSE(stripShown());
    model->showStripIfRunning();
    EXPECT_FALSE(stripShown());

    startSession();
    EXPECT_TRUE(stripShown()) << "a running session shows the strip collapsed once onboarding is done";
    // Exactly one collapse so far: the calls made before the session started must not have reached
    // the panel.
    EXPECT_EQ(panel().collapseToken(), 1);

    // The onboarding flow forbids the strip: it hides, and a press dictates without it.
    model->setNotchAvailable(false);
    EXPECT_FALSE(stripShown());
    EXPECT_TRUE(log.contains("OrvelleMac.strip", "strip closed — outside onboarding's teaching screens"));
    model->handleShortcutPress();
    // Dictation itself goes on without the strip; only the window is held back.
    ASSERT_TRUE(phaseIs(PhaseKind::listening));
    EXPECT_FALSE(stripShown());
    model->showStripIfRunning();
    EXPECT_FALSE(stripShown());
    // Ends the utterance, so the checks below are about availability alone.
    controller().discard();

    model->setNotchAvailable(true);
    EXPECT_TRUE(stripShown());
    // The token is read first and compared with + 1, so the check does not depend on how often the
    // strip was expanded before.
    const int expanded = panel().expandToken();
    model->showStripIfRunning();
    EXPECT_EQ(panel().expandToken(), expanded + 1);

    model->setSessionActive(false);
    EXPECT_FALSE(stripShown());
}

// Runs the strip's buttons against a real controller, first with the shortcut key still down and
// then with a click-started utterance that has no key behind it.
TEST_F(StripWiring, TheStripsButtonsDriveTheControllerAndLetGoOfTheHold) {
    startSession();
    // The shortcut (fn) held: the press reaches the controller and the strip shows.
    ASSERT_TRUE(watch.handler);
    watch.handler(input::ShortcutKeySet{input::ShortcutModifierKey::fn}, false);
    ASSERT_TRUE(phaseIs(PhaseKind::listening));
    ASSERT_TRUE(model->pushToTalk().isHeld());
    EXPECT_TRUE(stripShown());

    // Discard from the strip while the key is still down: the hold is let go of.
    panel().onDiscard();
    ASSERT_TRUE(phaseIs(PhaseKind::idle));
    EXPECT_EQ(controller().discardCount(), 1);
    // Without letting go here, push-to-talk would still count the key as held and the next press
    // would not start anew.
    EXPECT_FALSE(model->pushToTalk().isHeld());
    // An empty key set is the release. It arrives after the discard and must not be taken for the
    // end of an utterance.
    watch.handler(input::ShortcutKeySet{}, false);
    EXPECT_TRUE(controller().phase().is(PhaseKind::idle)) << "the release after the discard ends nothing";

    // The microphone button starts a click-started utterance; complete hands it to transcription.
    panel().onMic();
    ASSERT_TRUE(phaseIs(PhaseKind::listening));
    EXPECT_TRUE(controller().isClickStarted());
    panel().onComplete();
    // Complete must lead to transcribing, where discard above led straight back to idle.
    ASSERT_TRUE(phaseIs(PhaseKind::transcribing));

    // While the onboarding flow forbids the shortcut, the microphone button does nothing.
    controller().shutdown();
    model->setHotKeyAvailable(false);
    panel().onMic();
    // No utterance may have begun: a started one would have left the controller unable to accept
    // another.
    EXPECT_TRUE(controller().phase().acceptsUtterance());
}

// Calls the controller's callbacks directly, so what is tested is where the wiring sends each
// event, not when the controller raises it.
TEST_F(StripWiring, DictationEventsReachTheStripAndTheCorrectionWatcher) {
    startSession();
    controller().onCopiedToClipboard(true);
    EXPECT_TRUE(panel().isCopiedNotice());
    EXPECT_TRUE(panel().copiedIntoTerminal());
    EXPECT_EQ(panel().copiedToken(), 1);
    EXPECT_TRUE(stripShown());

    // Puts the learned notice up beside the copied one, so a single capture start has to take both
    // down.
    panel().showLearnedNotice(QStringLiteral("Added “x” to your Dictionary"));
    controller().onCaptureBegan();
    EXPECT_FALSE(panel().isCopiedNotice());
    EXPECT_FALSE(panel().learnedNotice());

    // The text that landed is watched in the focused field.
    auto field = std::make_shared<testing::FakeElement>();
    // The landed text is only part of the field, with other words in front of it, and the watcher
    // must still open a window on it.
    field->text = QStringLiteral("Note: some words");
    workspace.front = input::RunningApplication{42, "Editor", "editor"};
    // The focus is keyed by 42, the process id of the front application above. The two must match
    // for the field to be found.
    ax.focus[42] = std::static_pointer_cast<input::AxElement>(field);
    controller().onTextLanded(QStringLiteral("some words"));
    EXPECT_TRUE(corrections.hasWindow());
    controller().onCaptureBegan();
    // The next utterance closes the window, so later edits are not compared with the old text.
    EXPECT_FALSE(corrections.hasWindow());

    model->setSessionActive(false);
    controller().onFailure();
    // The session is already over here. A failure asks only whether the strip is available, which
    // the second half then takes away.
    EXPECT_TRUE(stripShown()) << "a failure shows the strip while it is allowed";
    model->setNotchAvailable(false);
    controller().onFailure();
    EXPECT_FALSE(stripShown());
}

// Takes rules from the watcher to the dictionary and checks each possible answer: learned,
// declined with 422, and failed. Each leaves a different trace in the known words, the log and the
// error entries.
TEST_F(StripWiring, LearnedWordsAreShownKnownAndRecorded) {
    startSession();
    ASSERT_TRUE(corrections.onRules);
    corrections.onRules({{"their", "there"}}, QStringLiteral("editor"));
    ASSERT_EQ(dictionary->learned.size(), 1u);
    // The rule lists the mistake first, while the service gets the correction first and the heard
    // word second.
    EXPECT_EQ(dictionary->learned[0], std::pair(QStringLiteral("there"), QStringLiteral("their")));
    dictionary->learnedAs(QStringLiteral("w1"));
    ASSERT_TRUE(testing::waitUntil([&] { return !notch().lastLearnedIDs().isEmpty(); }));
    EXPECT_EQ(notch().lastLearnedIDs(), QStringList{QStringLiteral("w1")});
    EXPECT_EQ(panel().learnedNotice(), QStringLiteral("Added “there” to your Dictionary"));
    EXPECT_TRUE(corrections.knownWords().contains(CorrectionRule::normalizedPhrase(QStringLiteral("their"))));
    EXPECT_TRUE(corrections.knownWords().contains(CorrectionRule::normalizedPhrase(QStringLiteral("there"))));

    // Three rules, one after the other: one declined (422), one failing, two learned.
    corrections.onRules({{"teh", "the"}, {"recieve", "receive"}, {"adn", "and"}, {"wierd", "weird"}},
                        QStringLiteral("editor"));
    // One request from the first part plus the first of this batch. The other three rules wait
    // their turn, so the count climbs to 5 as each answer comes in.
    ASSERT_EQ(dictionary->learned.size(), 2u) << "the next call waits for the previous answer";
    dictionary->learnedAs(QStringLiteral("w2"));
    ASSERT_TRUE(testing::waitUntil([&] { return dictionary->learned.size() == 3; }));
    dictionary->learnFails(services::ControlPlaneFailure::unexpectedStatus(422));
    // The declined rule does not end the batch: the next request follows it, as it does after the
    // failure below.
    ASSERT_TRUE(testing::waitUntil([&] { return dictionary->learned.size() == 4; }));
    dictionary->learnFails(services::ControlPlaneFailure::unavailable(QStringLiteral("down")));
    ASSERT_TRUE(testing::waitUntil([&] { return dictionary->learned.size() == 5; }));
    dictionary->learnedAs(QStringLiteral("w3"));
    ASSERT_TRUE(testing::waitUntil([&] { return notch().lastLearnedIDs().size() == 2; }));
    // The new batch replaces w1 instead of joining it. Only the first and last rules were
    // accepted, and their ids keep the order of the rules.
    EXPECT_EQ(notch().lastLearnedIDs(), (QStringList{QStringLiteral("w2"), QStringLiteral("w3")}));
    EXPECT_EQ(panel().learnedNotice(), QStringLiteral("Added 2 words to your Dictionary"));
    // After a 422 the correction is known but the mistake is not. After the other failure the
    // correction is not known either, so it can come up again.
    EXPECT_TRUE(corrections.knownWords().contains(CorrectionRule::normalizedPhrase(QStringLiteral("receive"))));
    EXPECT_FALSE(corrections.knownWords().contains(CorrectionRule::normalizedPhrase(QStringLiteral("recieve"))));
    EXPECT_FALSE(corrections.knownWords().contains(CorrectionRule::normalizedPhrase(QStringLiteral("and"))));
    EXPECT_TRUE(log.contains("OrvelleMac.strip", "correction not worth keeping — editor"));
    // A 422 is an ordinary answer and goes to the log, so the error entries hold the unavailable
    // service alone.
    EXPECT_EQ(errorSummaries(), QStringList{QStringLiteral("could not learn and (heard as adn)")});
    EXPECT_TRUE(errors.at(0).detail.startsWith(QStringLiteral("editor · ")));

    // A batch that learns nothing keeps the previous identifiers.
    corrections.onRules({{"thier", "their"}}, QStringLiteral("editor"));
    dictionary->learnFails(services::ControlPlaneFailure::unexpectedStatus(422));
    ASSERT_TRUE(testing::waitUntil([&] { return corrections.knownWords().contains(CorrectionRule::normalizedPhrase("their")); }));
    EXPECT_EQ(notch().lastLearnedIDs().size(), 2);
}

// Learns two words, undoes them, and lets the first removal fail to show that the second is still
// sent.
TEST_F(StripWiring, UndoTakesTheLatestBatchBackOneWordAfterTheOther) {
    startSession();
    corrections.onRules({{"teh", "the"}, {"adn", "and"}}, QStringLiteral("editor"));
    dictionary->learnedAs(QStringLiteral("w1"));
    ASSERT_TRUE(testing::waitUntil([&] { return dictionary->learned.size() == 2; }));
    dictionary->learnedAs(QStringLiteral("w2"));
    // The notice comes up only when the whole batch is finished, so waiting for it also means the
    // ids are in place.
    ASSERT_TRUE(testing::waitUntil([&] { return panel().learnedNotice().has_value(); }));

    const int collapsed = panel().collapseToken();
    ASSERT_TRUE(panel().onUndoLearned);
    panel().onUndoLearned();
    // The list, the notice and the strip change at once, before the service has answered. Only the
    // first removal is open by then.
    EXPECT_TRUE(notch().lastLearnedIDs().isEmpty());
    EXPECT_FALSE(panel().learnedNotice());
    EXPECT_EQ(panel().collapseToken(), collapsed + 1);
    ASSERT_EQ(dictionary->removed, std::vector<QString>{QStringLiteral("w1")});
    // A failed removal is recorded and the chain goes on. The id is not kept for another try.
    dictionary->removeAnswers(std::unexpected(services::ControlPlaneFailure::unavailable(QStringLiteral("down"))));
    ASSERT_TRUE(testing::waitUntil([&] { return dictionary->removed.size() == 2; }));
    EXPECT_EQ(dictionary->removed.back(), QStringLiteral("w2"));
    dictionary->removeAnswers(services::Done{});
    ASSERT_TRUE(testing::waitUntil([&] { return dictionary->removing.empty(); }));
    EXPECT_EQ(errorSummaries(), QStringList{QStringLiteral("could not undo a learned word")});

    // Nothing left to undo: only the strip collapses.
    panel().onUndoLearned();
    // The second undo finds no ids, so no request is added, yet the strip collapses again and the
    // token stands at + 2.
    EXPECT_EQ(dictionary->removed.size(), 2u);
    EXPECT_EQ(panel().collapseToken(), collapsed + 2);
}

// Goes through the host that onboarding uses instead of the wiring, and checks that the lesson's
// switch opens the strip and its text arrives at the controller.
TEST_F(StripWiring, OnboardingsLessonReachesTheStripAndTheController) {
    startSession();
    AppOnboardingHost host(*model, nullptr);
    const int expanded = panel().expandToken();
    host.setOptimiseLesson(true);
    EXPECT_EQ(panel().expandToken(), expanded + 1) << "the coaching opens the strip";
    EXPECT_TRUE(host.optimiseLesson());
    host.setLessonText(QStringLiteral("Happy Birthday Lunet"));
    EXPECT_EQ(controller().lessonText(), std::optional<QString>("Happy Birthday Lunet"));
    host.showStripIfRunning();
    // One expansion came from the lesson being switched on and one from this call; setting the
    // text in between adds none.
    EXPECT_EQ(panel().expandToken(), expanded + 2);

    host.setLessonText(std::nullopt);
    // An empty optional takes the lesson's text away from the controller again.
    EXPECT_EQ(controller().lessonText(), std::nullopt);
    host.setOptimiseLesson(false);
    EXPECT_FALSE(host.optimiseLesson());
}

// Every place that shows the shortcut names its keys as this desktop does: onboarding's shortcut step, the
// picker, the sidebar's card, the tray's card and the strip's hint after a short tap. Both what is painted
// and what assistive technology reads are walked; no other platform's key word or glyph may appear, and
// every key of the shortcut must be there by its name.
TEST_F(StripWiring, EveryScreenThatShowsTheShortcutNamesThisDesktopsKeys) {
    using S = input::DictationShortcut;
    // The word boundaries keep longer words such as "controller" from matching, and case is
    // ignored, so a capitalised key name is caught too. The last part matches three single key
    // glyphs.
    const QRegularExpression foreign(QStringLiteral("\\b(fn|control|option|command|globe|notch)\\b|[\\x{2303}\\x{2325}\\x{2318}]"),
                                     QRegularExpression::CaseInsensitiveOption);
    startSession();
    input::PushToTalk& ptt = model->pushToTalk();
    for (S shortcut : {S::fn, S::fnOption, S::controlOptionCommand, S::fnOptionCommand}) {
        // Set before the widgets of this round are built, so each of them is made for the shortcut
        // under test.
        ptt.setShortcut(shortcut);
        const QString raw = toString(shortcut);
        const std::string rawName = raw.toStdString();
        // What one screen showed: the texts drawn on it and the texts it offers to assistive
        // technology, kept apart because the checks below treat them differently.
        struct Seen {
            QString screen;
            QStringList painted, read;
        };
        std::vector<Seen> seen;
        // Renders a widget, stores its texts under the screen's name and measures its key caps.
        // The order of the calls fixes the order of seen: onboarding 0, picker 1, sidebar 2, tray
        // 3, strip 4.
        const auto walk = [&](const QString& screen, QWidget& widget) {
            testing::renderAndSave(widget, QStringLiteral("keys-%1-%2").arg(screen, raw));
            seen.push_back({screen, testing::paintedText(widget), testing::accessibleText(widget)});
            // A cap is never squeezed narrower than its name needs.
            for (const input::Keycap* cap : widget.findChildren<input::Keycap*>())
                EXPECT_GE(cap->width(), cap->sizeHint().width())
                    << rawName << " " << screen.toStdString() << ": " << cap->look().label.toStdString();
        };

        onboarding::ShortcutKeyScreen step(ptt, {}, {});
        walk(QStringLiteral("onboarding"), step);
        input::ShortcutPickerModel pickerModel(ptt, defaults, [] {});
        input::ShortcutPicker picker(pickerModel);
        picker.adjustSize();
        walk(QStringLiteral("picker"), picker);
        screens::DashSidebar sidebar(screens::DashSidebar::Destination::home, screens::DashShortcut::of(model->dictationShortcut()));
        sidebar.resize(screens::DashSidebar::width, 700);
        walk(QStringLiteral("sidebar"), sidebar);
        MenuBarPanel tray(*model, [] {}, [] {});
        walk(QStringLiteral("tray"), tray);

        // A tap too short for a hold: the strip asks the user to keep holding the keys.
        watch.handler(input::DictationShortcuts::keySet(shortcut), false);
        ASSERT_TRUE(phaseIs(PhaseKind::listening)) << rawName;
        watch.handler({}, false);
        // The clock is moved by hand. Until it passes the wait for a second press, the tap could
        // still become a double tap.
        clock.advance(std::chrono::seconds(1));  // no second press comes: the tap is let go of
        ASSERT_TRUE(phaseIs(PhaseKind::failed)) << rawName;
        ASSERT_TRUE(window && window->hosted);
        // The voice belongs to the strip hosted in the panel's window, so the shared pointer gets
        // a deleter that does nothing. This second strip exists only to be painted and must not
        // outlive the hosted one.
        notch::NotchPillStrip strip(measurer, std::shared_ptr<notch::NotchVoice>(&window->hosted->voice(), [](notch::NotchVoice*) {}));
        strip.setReduceMotion(true);
        // Copies over the values the panel gave its own strip, so the painted hint is the one the
        // failure produced.
        strip.setValues(window->hosted->values());
        walk(QStringLiteral("strip"), strip);
        // The strip was walked last, so it is at the back. Its texts are joined with spaces
        // because the hint may be painted in several pieces.
        EXPECT_TRUE(seen.back().painted.join(u' ').contains(
            QStringLiteral("Keep holding ") + input::DictationShortcuts::spokenName(shortcut) + QStringLiteral(" or double tap")))
            << seen.back().painted.join(u'|').toStdString();
        // The next round presses again on the same controller, so this round's utterance is ended
        // first and the clock moved on.
        controller().shutdown();
        clock.advance(std::chrono::seconds(5));

        for (const Seen& s : seen) {
            // Foreign words are forbidden in painted and read texts alike, while the key names
            // below are required only in what is painted.
            for (const QString& text : s.painted + s.read)
                EXPECT_FALSE(foreign.match(text).hasMatch())
                    << rawName << " " << s.screen.toStdString() << ": " << text.toStdString();
            // Joined into one text, so a key counts as named whether it has a cap of its own or
            // stands inside a sentence.
            const QString painted = s.painted.join(u'|');
            for (input::ShortcutModifierKey key : input::DictationShortcuts::keys(shortcut))
                EXPECT_TRUE(painted.contains(input::ShortcutKeyInfo::name(key)))
                    << rawName << " " << s.screen.toStdString() << " paints no "
                    << input::ShortcutKeyInfo::name(key).toStdString() << ": " << painted.toStdString();
        }
        // Index 1 is the picker, from the order of the walks above. Its legend must show every key
        // there is, not only those of the current shortcut, and the list lookup needs a painted
        // text equal to the whole name.
        const Seen& legend = seen[1];
        for (input::ShortcutModifierKey key : input::ShortcutKeyInfo::allCases)
            EXPECT_TRUE(legend.painted.contains(input::ShortcutKeyInfo::name(key))) << "the picker's legend key cap";
    }
}

}  // namespace
}  // namespace orvelle::app
