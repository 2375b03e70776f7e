/*
 * Checks the chips at three levels: the look computed by ChipFace, the model on its own, and the
 * real widget. The model tests call setters and pointer methods directly and compare the recorded
 * hover reports. The view tests send Qt events to single chips, then probe geometry and pixels of
 * an offscreen rendering. Except in the sliding test, the widget is never shown, so sizes are
 * expected to be final at once.
 */
#include "ui/WrappingChips.h"

#include "ui/Chip.h"
#include "ui/testsupport/RecordingCursorStack.h"
#include "ui/testsupport/Screens.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QTest>
#include "testing/EventLoop.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::ui;
using namespace orvelle::testing;
using Style = ChipStyle;

namespace {
QColor grey(int n) { return QColor(n, n, n); }
}  // namespace

// Each row gives the inputs of ChipFace::of and the three colours expected back; a missing border
// means that none is drawn. Padding, capsule shape and radius are checked once per style after the
// loop.
TEST(ChipFace, LookTable) {
    struct Case {
        Style style;
        bool selected, hovered, filled;
        QColor fill;
        std::optional<QColor> border;
        QColor content;
    };
    const QColor wordInk(17, 24, 39), wordBorder(229, 231, 235), slate(241, 245, 249);
    const QColor toneOn(15, 23, 42), toneOff(100, 116, 139);
    const Case cases[] = {
        {Style::word, false, false, false, Qt::white, wordBorder, wordInk},
        {Style::word, false, false, true, slate, wordBorder, wordInk},
        {Style::word, false, true, true, grey(239), grey(216), wordInk},
        {Style::word, true, false, false, Qt::white, wordBorder, wordInk},  // selection is not drawn
        {Style::tone, false, false, true, grey(249), std::nullopt, toneOff},  // tones ignore isFilled
        {Style::tone, false, true, false, grey(239), std::nullopt, toneOff},
        {Style::tone, true, false, false, grey(239), std::nullopt, toneOn},
        {Style::tone, true, true, false, grey(230), std::nullopt, toneOn},
    };
    for (const Case& c : cases) {
        const ChipFace f = ChipFace::of(c.style, c.selected, c.hovered, c.filled);
        // Names the failing row: the style's number followed by three 0/1 flags, so a label ending
        // in 110 is selected, hovered and not filled.
        const std::string at = std::to_string(int(c.style)) + std::to_string(c.selected) + std::to_string(c.hovered) + std::to_string(c.filled);
        EXPECT_EQ(f.fill, c.fill) << at;
        EXPECT_EQ(f.border, c.border) << at;
        EXPECT_EQ(f.content, c.content) << at;
    }
    EXPECT_EQ(ChipFace::of(Style::word, false, false, false).padding, QMarginsF(10, 8, 10, 8));
    EXPECT_TRUE(ChipFace::of(Style::word, false, false, false).capsule);
    const ChipFace tone = ChipFace::of(Style::tone, false, false, false);
    EXPECT_EQ(tone.padding, QMarginsF(20, 12, 20, 12));
    EXPECT_FALSE(tone.capsule);
    EXPECT_EQ(tone.radius, 8);
}

// Starts each test with three terms and a hover recorder but no onSelect, so no chip is clickable
// until the test sets one.
class ChipsModelTest : public ::testing::Test {
protected:
    ChipsModelTest() {
        model.setTerms({"alpha", "beta", "gamma"});
        // A dash stands for "no chip hovered", which lets the whole sequence of reports be
        // compared as a plain string list.
        model.setOnHoverChange([this](const std::optional<QString>& t) { reports.append(t.value_or("-")); });
    }
    WrappingChipsModel model;
    QStringList reports;
};

TEST_F(ChipsModelTest, WithoutOnSelectNothingIsClickableOrTracked) {
    int asked = 0;
    // The rule would allow each term; the count shows that it is not even consulted while onSelect
    // is missing.
    model.setActionable([&](const QString&) {
        ++asked;
        return true;
    });
    EXPECT_FALSE(model.isClickable("alpha"));
    model.setHovering("alpha", true);
    model.activate("alpha");
    EXPECT_EQ(model.hovered(), std::nullopt);
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(asked, 0);
}

TEST_F(ChipsModelTest, LateLeaveOfPreviousChipKeepsTheNewOne) {
    QStringList selected;
    model.setOnSelect([&](const QString& t) { selected << t; });
    model.setActionable([](const QString& t) { return t != "gamma"; });
    // A to B with the entry into B first, then the late exit from A.
    model.setHovering("alpha", true);
    model.setHovering("beta", true);
    // The hovered term is already "beta", so this leave clears nothing but still reports, which
    // gives the second "beta" in the list below.
    model.setHovering("alpha", false);
    EXPECT_EQ(model.hovered(), "beta");
    // In the other order the result is the same.
    model.setHovering("beta", false);
    // The leave before this cleared the hover and reported the dash; this entry adds the fifth and
    // last report.
    model.setHovering("alpha", true);
    EXPECT_EQ(model.hovered(), "alpha");
    // Every hover change of a clickable chip reports, also when `hovered` did not move.
    EXPECT_EQ(reports, (QStringList{"alpha", "beta", "beta", "-", "alpha"}));
    // A chip that is not actionable takes no hover and no click, and never looks hovered.
    model.setHovering("gamma", true);
    model.activate("gamma");
    model.activate("beta");
    EXPECT_EQ(model.hovered(), "alpha");
    EXPECT_EQ(selected, QStringList{"beta"});
    // Still five, because setHovering() returns before its callback for a chip that cannot be
    // clicked.
    EXPECT_EQ(reports.size(), 5);
    // The hover survives changes of terms and selection.
    model.setSelected(QString("zeta"));  // not among the terms: selects nothing
    model.setTerms({"alpha", "delta"});
    EXPECT_EQ(model.hovered(), "alpha");
    EXPECT_FALSE(model.isSelected("alpha"));
}

TEST(WrappingChipsView, WrapsAtTwoWidthsAndShowsHoverAndSelection) {
    // Declared before the chips, so it is destroyed after them and the pointer installed on them
    // stays valid for their whole life.
    RecordingCursorStack cursor;
    WrappingChips chips;
    CursorStack::install(&chips, &cursor);
    auto* model = chips.model();
    model->setTerms({"Orvelle", "dictation", "Quorrel", "keycap", "shortcut", "notch"});
    model->setOnSelect([](const QString&) {});
    model->setFilled(true);

    // The width hint is that of all chips side by side, so the height for this width must come out
    // as exactly one chip.
    const int oneRow = chips.sizeHint().width();
    chips.resize(oneRow, chips.heightForWidth(oneRow));
    const QImage wide = renderAndSave(chips, "chips-words-wide");
    const int rowHeight = chips.chip("Orvelle")->height();
    EXPECT_EQ(chips.height(), rowHeight);
    // Probes 3 points above the chip's lower edge, below the word, so that the pixel shows the
    // fill and not a letter.
    EXPECT_TRUE(near(pixelAt(wide, chips.chip("Orvelle")->geometry().center() + QPoint(0, rowHeight / 2 - 3)), QColor(241, 245, 249)));

    // Entering the capsule's corner is not yet over the chip; moving inside it is.
    QEnterEvent corner(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    // The event goes straight to the chip, so the result does not depend on where the real pointer
    // is. Its point (1, 1) is inside the widget's rectangle but outside the rounded shape.
    QApplication::sendEvent(chips.chip("Quorrel"), &corner);
    EXPECT_EQ(model->hovered(), std::nullopt);
    EXPECT_EQ(cursor.depth, 0);
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 12), QPointF(20, 12), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(chips.chip("Quorrel"), &move);
    EXPECT_EQ(model->hovered(), "Quorrel");
    EXPECT_EQ(cursor.views, QList<QObject*>{chips.chip("Quorrel")});
    chips.resize(200, chips.heightForWidth(200));
    const QImage narrow = renderAndSave(chips, "chips-words-narrow");
    // One row would be rowHeight tall. Two rows with a gap between them already exceed twice that,
    // so this proves wrapping but not an exact number of rows.
    EXPECT_GT(chips.height(), 2 * rowHeight);
    // Rows start at the left edge; chips are 8 points apart.
    EXPECT_EQ(chips.chip("Orvelle")->x(), 0);
    // QRect::right() is left + width - 1, hence the extra 1: a chip 90 wide at 0 has right() 89,
    // and its neighbour starts at 98.
    EXPECT_EQ(chips.chip("dictation")->x(), chips.chip("Orvelle")->geometry().right() + 1 + 8);
    const QRect hovered = chips.chip("Quorrel")->geometry();
    // 239 is the hovered fill from the look table, so the hover has survived the resize and the
    // new layout.
    EXPECT_TRUE(near(pixelAt(narrow, QPointF(hovered.center().x(), hovered.bottom() - 3)), grey(239)));

    // Clicking goes to onSelect, inside the capsule only.
    QString picked;
    model->setOnSelect([&](const QString& t) { picked = t; });
    QTest::mouseClick(chips.chip("notch"), Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(picked, "");
    // Without a position QTest clicks the middle of the widget, which lies inside the capsule.
    QTest::mouseClick(chips.chip("notch"), Qt::LeftButton);
    EXPECT_EQ(picked, "notch");
}

TEST(WrappingChipsView, SelectedToneGrowsByTheCheckmark) {
    // The select callback needs the block that is still being constructed. It captures this
    // pointer by reference and reads it at the click, by which time it has been set.
    WrappingChips* self = nullptr;
    WrappingChips chips({"Formal", "Casual", "Urgent"}, std::nullopt, true, Style::tone, {}, {},
                           [&](const QString& t) { self->model()->setSelected(t); });
    self = &chips;
    auto* model = chips.model();
    const int before = chips.chip("Casual")->sizeHint().width();
    // Despite its name this is the width hint of the whole block, not a position; it must grow by
    // the same 24 points as the selected chip.
    const int urgentX = chips.sizeHint().width();
    QTest::mouseClick(chips.chip("Casual"), Qt::LeftButton);
    EXPECT_EQ(model->selected(), "Casual");
    EXPECT_EQ(chips.chip("Casual")->sizeHint().width(), before + 24);
    EXPECT_EQ(chips.sizeHint().width(), urgentX + 24);

    chips.resize(chips.sizeHint().width(), chips.heightForWidth(chips.sizeHint().width()));
    const QImage image = renderAndSave(chips, "chips-tones");
    const QRect selected = chips.chip("Casual")->geometry();
    // 4 points from the right edge is within the 20 points of padding, so the fill is read.
    // Selected 239 and unselected 249 differ by 10, well beyond the default tolerance of 3.
    EXPECT_TRUE(near(pixelAt(image, QPointF(selected.right() - 4, selected.center().y())), grey(239)));
    const QRect other = chips.chip("Formal")->geometry();
    EXPECT_TRUE(near(pixelAt(image, QPointF(other.right() - 4, other.center().y())), grey(249)));
    // The checkmark is drawn in the selected ink where it slid in.
    bool inked = false;
    // Looks along the chip's middle line from the end of the left padding, at 20, for 16 points.
    // That stays within the 24 points the chip grew by, so the letters of the word should not
    // count. The wide tolerance of 40 accepts antialiased strokes, and one matching point is
    // enough.
    for (int x = selected.left() + 20; x < selected.left() + 36; ++x)
        inked |= near(pixelAt(image, QPointF(x, selected.center().y())), QColor(15, 23, 42), 40);
    EXPECT_TRUE(inked);

    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(chips.chip("Casual"));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->state().selected);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_EQ(a->text(QAccessible::Name), "Casual");
}

TEST(WrappingChipsView, CheckmarkSlidesInAndNeighboursMoveAlong) {
    WrappingChips chips;
    auto* model = chips.model();
    model->setStyle(Style::tone);
    model->setTerms({"Formal", "Casual"});
    model->setOnSelect([model](const QString& t) { model->setSelected(t); });
    chips.resize(600, 80);
    chips.show();
    // The slide is expected only on screen, so the window has to be exposed before the selection
    // changes.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chips));
    const int casualX = chips.chip("Casual")->x();
    // Progress is read right after this call, with no event processing in between, so the slide
    // cannot have finished yet.
    model->setSelected(QString("Formal"));
    // On screen the checkmark slides in over 0.28 s rather than jumping.
    EXPECT_LT(chips.chip("Formal")->checkmarkProgress(), 1);
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return chips.chip("Formal")->checkmarkProgress() == 1; }));
    // "Formal" comes first in the row, so its 24 points of growth push "Casual" along by the same
    // amount.
    EXPECT_EQ(chips.chip("Casual")->x(), casualX + 24);
}
