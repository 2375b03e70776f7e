#include "input/shortcut/ShortcutPicker.h"

#include "core/UserDefaults.h"
#include "input/shortcut/PushToTalk.h"
#include "input/shortcut/ShortcutKeys.h"
#include "input/shortcut/ShortcutPickerRules.h"
#include "input/testsupport/FakeModifierWatch.h"
#include "testing/ManualClock.h"
#include "testing/QtPrinters.h"
#include "ui/TextButton.h"
#include "ui/testsupport/Screens.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace orvelle::input {
namespace {

using ShortcutPickerP = ShortcutRecorder::Pressed;
using ShortcutPickerT = ShortcutRecorder::KeyEvent::Type;
using K = ShortcutModifierKey;
namespace Rules = ShortcutPickerRules;

using NoWatch = testing::FakeModifierWatch;

// Here f is the whole set of modifiers now down, not the one that changed, so 0 means that all are
// up.
ShortcutRecorder::KeyEvent flagsInShortcutPicker(std::uint64_t f) { return {ShortcutPickerT::flagsChanged, 0, false, f, std::nullopt}; }

TEST(ShortcutPickerRules, ReadoutFollowsTheRecorder) {
    const auto current = DictationShortcut::fn;
    EXPECT_EQ(Rules::readout({}, {}, std::nullopt, current), (Rules::Readout{{ShortcutPickerP::of(K::fn)}, std::nullopt, Rules::grey}));
    // Held keys are shown just as they were pressed, Shift included, before anything is judged.
    EXPECT_EQ(Rules::readout({ShortcutPickerP::of(K::control), ShortcutPickerP::shift()}, {}, std::nullopt, current),
              (Rules::Readout{{ShortcutPickerP::of(K::control), ShortcutPickerP::shift()}, "Release the keys to check them", Rules::grey}));
    EXPECT_EQ(Rules::readout({}, {ShortcutPickerP::of(K::control)}, ShortcutRecorder::Verdict::problem("Add another key. Only Right Ctrl works alone."), current),
              (Rules::Readout{{ShortcutPickerP::of(K::control)}, "Add another key. Only Right Ctrl works alone.", Rules::red}));
    EXPECT_EQ(Rules::readout({}, {ShortcutPickerP::of(K::fn)}, ShortcutRecorder::Verdict::ready(current), current).caption,
              "This is your shortcut now");
    // Pressed as Alt, then Right Ctrl, but a ready chord is drawn in the shortcut's own key order,
    // so the expected caps are the other way round.
    const auto ready = Rules::readout({}, {ShortcutPickerP::of(K::option), ShortcutPickerP::of(K::fn)},
                                      ShortcutRecorder::Verdict::ready(DictationShortcut::fnOption), current);
    EXPECT_EQ(ready, (Rules::Readout{{ShortcutPickerP::of(K::fn), ShortcutPickerP::of(K::option)}, "Ready to use", Rules::green}));
    // Shift and the A key are part of the readout but light nothing in the legend.
    EXPECT_EQ(Rules::litLegendKeys(Rules::Readout{{ShortcutPickerP::of(K::control), ShortcutPickerP::shift(), ShortcutPickerP::other(1, "A")}, {}, {}}),
              (ShortcutKeySet{K::control}));
    // Save needs a ready shortcut that differs from the current one; a ready but equal one and a
    // problem both leave it off.
    EXPECT_TRUE(Rules::saveEnabled(ShortcutRecorder::Verdict::ready(DictationShortcut::fnOption), current));
    EXPECT_FALSE(Rules::saveEnabled(ShortcutRecorder::Verdict::ready(current), current));
    EXPECT_FALSE(Rules::saveEnabled(ShortcutRecorder::Verdict::problem("x"), current));
    // The first number is the row's width with caps 34 high: 300 fits into 400 and keeps them, 500
    // does not.
    EXPECT_EQ(Rules::keycapHeight(300, 400), 34);
    EXPECT_EQ(Rules::keycapHeight(500, 400), 26);
}

// The order of the members matters: clock, defaults and watch are passed to ptt, and ptt and
// defaults to model, which keeps references to both. Members are destroyed in reverse, so model
// goes before what it refers to.
struct PickerTest : ::testing::Test {
    testing::ManualClock clock;
    InMemoryUserDefaults defaults;
    NoWatch watch;
    int presses = 0, dismissals = 0;
    std::vector<std::optional<double>> releases;
    PushToTalk ptt{{.onPress = [this] { ++presses; },
                    .onRelease = [this](std::optional<double> d) { releases.push_back(d); },
                    .onLock = {}},
                   watch, clock, defaults, [](ShortcutTelemetryKey, bool) {}};
    ShortcutPickerModel model{ptt, defaults, [this] { ++dismissals; }};
};

TEST_F(PickerTest, SheetRecordsSavesAndHandsTheShortcutOver) {
    ptt.start();
    // Calls the fake watch's handler as if Right Ctrl had gone down; it is the shortcut in force,
    // so a press begins.
    watch.handler({K::fn}, false);
    ASSERT_EQ(presses, 1);
    model.shown();
    EXPECT_TRUE(ptt.isRecordingShortcut());
    EXPECT_EQ(releases.size(), 1u) << "a hold in progress ends when recording starts";
    // A full release and a fresh press: the count staying at 1 then shows that new presses are
    // held back, not merely that the old one went on.
    watch.handler({}, false);
    watch.handler({K::fn}, false);
    EXPECT_EQ(presses, 1) << "holding the shortcut does not dictate while the sheet is open";
    // The watch and the recorder are separate inputs. The keys above went to the watch alone, so
    // the recorder has no verdict yet.
    EXPECT_FALSE(model.canSave());

    // The two bits are fn and option. The event with 0 ends the chord, giving fnOption, which
    // differs from the current fn and so can be saved.
    model.recorder().handle(flagsInShortcutPicker(0x800000 | 0x80000));
    model.recorder().handle(flagsInShortcutPicker(0));
    EXPECT_TRUE(model.canSave());
    std::optional<QString> storedWhenHandedOver;
    // Reads the store at the moment the signal fires. Looking only after save() has returned could
    // not tell which of the two steps came first.
    QObject::connect(&ptt, &PushToTalk::shortcutChanged, [&] { storedWhenHandedOver = defaults.string("dictationShortcut"); });
    model.save();
    EXPECT_EQ(storedWhenHandedOver, QString("fn_option")) << "written before the push-to-talk object gets it";
    EXPECT_EQ(ptt.shortcut(), DictationShortcut::fnOption);
    EXPECT_EQ(dismissals, 1);
    model.removed();
    EXPECT_FALSE(ptt.isRecordingShortcut());
    EXPECT_FALSE(model.recorder().isListening());

    model.shown();
    // Key code 53 with nothing else down goes to onEscape instead of into the chord, so dismissals
    // rises from 1 to 2 and the stored shortcut stays as it was.
    model.recorder().handle({ShortcutPickerT::keyDown, 53, false, 0, std::nullopt});
    EXPECT_EQ(dismissals, 2) << "Escape alone closes the sheet";
    EXPECT_EQ(defaults.string("dictationShortcut"), QString("fn_option"));
    model.removed();
}

TEST_F(PickerTest, RendersItsStates) {
    ShortcutPicker picker(model);
    picker.adjustSize();
    QImage opened = testing::renderAndSave(picker, "shortcut-picker-opened");
    // Samples the button 6 in from its left edge at mid height, away from the corners and the
    // middle, so that the color read is the fill.
    auto fillOf = [&](const QImage& image) {
        const QRect r = picker.saveButton()->geometry();
        return testing::pixelAt(image, QPointF(r.left() + 6, r.center().y()));
    };
    EXPECT_TRUE(testing::near(fillOf(opened), QColor(0x9C, 0xA3, 0xAF), 6)) << "Save disabled";
    EXPECT_FALSE(picker.saveButton()->isEnabled());
    // With no keys held and no verdict the row shows the current shortcut, fn, which is one cap.
    EXPECT_EQ(picker.readoutRow()->caps().size(), 1u);
    // No caption yet: its line is held by a stand-in that is hidden, not read out, and keeps the height.
    EXPECT_FALSE(picker.caption()->isVisibleTo(&picker));
    // Taken before any caption shows and compared once one does: the sheet must not grow, nor Save
    // move, when the caption appears.
    const int idleHeight = picker.sizeHint().height();
    const QPoint saveAt = picker.saveButton()->pos();

    // Ctrl first, then Ctrl with Shift, since each event carries all the modifiers that are down.
    // Shift is what gets this chord refused below.
    model.recorder().handle(flagsInShortcutPicker(0x40000));
    model.recorder().handle(flagsInShortcutPicker(0x40000 | 0x20000));
    testing::renderAndSave(picker, "shortcut-picker-held");
    EXPECT_EQ(picker.caption()->text(), "Release the keys to check them");
    EXPECT_TRUE(picker.caption()->isVisibleTo(&picker));
    EXPECT_EQ(picker.sizeHint().height(), idleHeight);
    EXPECT_EQ(picker.saveButton()->pos(), saveAt);
    // Index 1 is Ctrl, which is lit while still held; Shift has no legend key to light.
    EXPECT_TRUE(picker.legend()[1]->look().isLit);
    model.recorder().handle(flagsInShortcutPicker(0));
    testing::renderAndSave(picker, "shortcut-picker-problem");
    EXPECT_EQ(picker.caption()->text(), "Use only Right Ctrl, Ctrl, Alt or Super.");
    EXPECT_EQ(picker.caption()->palette().color(QPalette::WindowText), Rules::red);

    // Right Ctrl with Super is a valid shortcut other than the current one, so the caption turns
    // to ready and Save changes its fill.
    model.recorder().handle(flagsInShortcutPicker(0x800000 | 0x100000));
    model.recorder().handle(flagsInShortcutPicker(0));
    const QImage ready = testing::renderAndSave(picker, "shortcut-picker-ready");
    EXPECT_EQ(picker.caption()->text(), "Ready to use");
    EXPECT_TRUE(picker.saveButton()->isEnabled());
    EXPECT_TRUE(testing::near(fillOf(ready), QColor(0x0F, 0x0F, 0x0F), 6)) << "Save enabled";

    // A long chord falls back to the smaller caps.
    model.recorder().handle(flagsInShortcutPicker(0x40000));
    // Each key has its own code because a key with the same code and label would not join the
    // chord twice. With Ctrl this makes five caps, too wide for a height of 34.
    for (std::uint16_t code : {0x1100, 0x1101, 0x1102, 0x1103})
        model.recorder().handle({ShortcutPickerT::keyDown, code, false, 0x40000, QStringLiteral("WIDE")});
    testing::renderAndSave(picker, "shortcut-picker-long");
    EXPECT_EQ(picker.readoutRow()->caps().front()->look().height, 26);
}

TEST(ShortcutKeys, RowAndInlinePicture) {
    // The third argument is the set of lit keys: Alt, at index 2, is lit, and Ctrl, at index 1, is
    // not.
    ShortcutKeys keys(DictationShortcut::fnControlOption, 28, {K::option}, true);
    keys.adjustSize();
    EXPECT_EQ(keys.accessibleName(), "Right Ctrl and Ctrl and Alt");
    ASSERT_EQ(keys.caps().size(), 3u);
    EXPECT_TRUE(keys.caps()[2]->look().isLit);
    EXPECT_FALSE(keys.caps()[1]->look().isLit);
    testing::renderAndSave(keys, "shortcut-keys-joined");
    const auto inlineText = ShortcutKeys::inlineImageText(DictationShortcut::optionCommand, 16);
    ASSERT_TRUE(inlineText.image);
    EXPECT_FALSE(inlineText.image->isNull());
    // As wide as the caps, with 2 points of room below them: no empty run beside them in the sentence.
    const ShortcutKeys caps(DictationShortcut::optionCommand, 16, {}, false);
    EXPECT_EQ(inlineText.image->deviceIndependentSize().toSize(), caps.sizeHint() + QSize(0, 2));
    EXPECT_DOUBLE_EQ(inlineText.baselineOffset, -4.8);
    EXPECT_EQ(inlineText.boldFallback, "Alt + Super");
}

}  // namespace
}  // namespace orvelle::input
