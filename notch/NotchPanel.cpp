/*
 * Turns dictation phase, pointer, caret, selection and notices into one NotchStrip::Root and a
 * window frame. Public calls and monitor callbacks change members, then reach update() through
 * refresh() or show(); update() picks the display, sizes the panel and hands the root to the
 * strip. The strip reports hit regions back, and these set the click area and decide whether the
 * pointer is over it. The window and strip are made at the first show(), and the monitors run from
 * show() until hide().
 */
#include "notch/NotchPanel.h"

#include "notch/NotchLog.h"
#include "core/StripDisplay.h"
#include "core/UserDefaults.h"
#include "notch/NotchDictationSource.h"
#include "notch/NotchPanelLayout.h"
#include "notch/NotchPanelSurface.h"
#include "notch/NotchScreenInfo.h"
#include "notch/NotchStrip.h"
#include "services/PreferencesModel.h"
#include "settingsmodels/SpokenLanguages.h"
#include "settingsmodels/Translation.h"
#include "ui/DisplayLookup.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace orvelle::notch {

namespace {

using namespace std::chrono_literals;
// While this default is false, runSelectionCheck() treats every check as having found nothing.
const QString panelOnboardingKey = QStringLiteral("mac.onboarding.complete");

// Twelve significant digits without trailing zeros: 436.0 is logged as 436.
QString number(qreal v) { return QString::number(v, 'g', 12); }

// The frame as "{{x, y}, {w, h}}".
QString rectString(const QRectF& r) {
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(number(r.x()), number(r.y()), number(r.width()), number(r.height()));
}

}  // namespace

NotchPanel::NotchPanel(Services services, QObject* parent) : QObject(parent), s_(std::move(services)) {
    // Without a GUI application there are no screen signals, and the panel learns of a new
    // arrangement only through direct calls to displaysChanged().
    if (qGuiApp) {
        // A screen plugged in, removed or rearranged: choose the display afresh.
        const auto watch = [this](QScreen* screen) {
            connect(screen, &QScreen::geometryChanged, this, &NotchPanel::displaysChanged);
        };
        for (QScreen* screen : QGuiApplication::screens()) watch(screen);
        connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
            watch(screen);
            displaysChanged();
        });
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, &NotchPanel::displaysChanged);
        connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &NotchPanel::displaysChanged);
    }
    // The translation object keeps this callback and isn't owned here, so the callback holds a
    // guarded pointer, not a bare this.
    QPointer<NotchPanel> self(this);
    s_.translation.onSelectionUsed = [self] {
        if (!self) return;
        self->setHasSelection(false);
        self->refresh();
    };
}

NotchPanel::~NotchPanel() {
    // The translation object is held by reference, so it must still be alive when the panel is
    // destroyed.
    s_.translation.onSelectionUsed = nullptr;
}

// A failed phase doesn't count as busy, so the strip may change display while a failure is
// showing.
bool NotchPanel::dictationBusy() const {
    const auto kind = s_.dictation.phase().kind;
    return kind == NotchPhase::Kind::listening || kind == NotchPhase::Kind::transcribing;
}

// Keeps the panel's flag and the translation object's in step. It lays nothing out, so a caller
// outside update() must refresh for the strip to show the change.
void NotchPanel::setHasSelection(bool value) {
    hasSelection_ = value;
    s_.translation.setForSelection(value);
}

// Changes made while the strip is hidden aren't lost: the members keep them, and show() calls
// update() without this test.
void NotchPanel::refresh() {
    if (panel_ && panel_->isVisible()) update();
}

void NotchPanel::makePanel() {
    panel_ = s_.makePanel();
    strip_ = std::make_unique<NotchStrip>(NotchStrip::Services{
        .clock = s_.clock,
        .defaults = s_.defaults,
        .dictation = s_.dictation,
        .measurer = s_.measurer,
        .translation = &s_.translation,
        .spokenLanguages = &s_.spokenLanguages,
        .settings = &s_.settings,
        .monitor = &s_.monitor,
    });
    // With an empty area clicks pass through the window until the strip has reported its hit
    // regions.
    panel_->setClickArea({});
    // A placeholder frame that stands until update() has found a screen.
    panel_->setFrame(QRectF(0, 0, 348, 94));
    panel_->host(*strip_);
}

// The layout comes before orderFront(), so the window appears with its current place and content.
// Calling this on a visible strip lays it out again but starts no second monitor.
void NotchPanel::show() {
    if (!panel_) makePanel();
    // Read before orderFront(), so the log tells a first showing from a repeated one.
    const bool wasVisible = panel_->isVisible();
    update();
    ORV_LOG(notch) << "show — frame " << rectString(panel_->frame()) << " visible=" << (wasVisible ? "true" : "false");
    panel_->orderFront();
    strip_->appear();
    placeCoachMark();
    startPointerMonitors();
    if (!caretMonitor_) {
        QPointer<NotchPanel> self(this);
        caretMonitor_ = s_.monitor.watchCaret([self](const NotchCaretEvent& e) {
            if (self) self->caretEvent(e);
        });
    }
}

// The counter moves before show(), because the root built there carries it to the strip. An offer
// for a selection and an open tone menu don't survive the collapse.
void NotchPanel::showCollapsed() {
    ++collapseToken_;
    setHasSelection(false);
    if (isToneMenuOpen_) {
        isToneMenuOpen_ = false;
        refresh();
    }
    show();
}

void NotchPanel::showExpanded() {
    ++expandToken_;
    show();
}

// Hover, dwell, selection and any pending check are reset, while the notices and counters stay for
// the next showing.
void NotchPanel::hide() {
    ORV_LOG(notch) << "hide";
    stopPointerMonitors();
    stopCaretMonitor();
    if (isToneMenuOpen_) {
        isToneMenuOpen_ = false;
        // The panel is still visible here, so this layout does run and the strip drops its menu
        // before it goes away.
        refresh();
    }
    if (panel_) {
        panel_->orderOut();
        strip_->disappear();
    }
    if (coachMark_) coachMark_->orderOut();
}

// The learned counter moves even when the text equals the last one, so a repeated notice still
// differs from the one before.
void NotchPanel::showLearnedNotice(const QString& text) {
    learnedNotice_ = text;
    ++learnedToken_;
    ++expandToken_;
    show();
}

void NotchPanel::clearLearnedNotice() {
    // With no notice up, the language suggestion and the just-added mark are left as they are.
    if (!learnedNotice_) return;
    learnedNotice_.reset();
    s_.spokenLanguages.setSuggestion(std::nullopt);
    s_.spokenLanguages.setJustAdded(std::nullopt);
    refresh();
}

// Starting the lesson opens the strip out; ending it moves no counter.
void NotchPanel::setOptimiseLesson(bool on) {
    if (on == isOptimiseLesson_) return;
    isOptimiseLesson_ = on;
    if (on) ++expandToken_;
    refresh();
    // refresh() skips a hidden strip, so the coach mark is settled here too.
    placeCoachMark();
}

void NotchPanel::raiseCopiedNotice(bool intoTerminal) {
    isCopiedNotice_ = true;
    copiedIntoTerminal_ = intoTerminal;
    ++copiedToken_;
    ++expandToken_;
    show();
}

void NotchPanel::dropCopiedNotice() {
    isCopiedNotice_ = false;
    refresh();
}

void NotchPanel::displaysChanged() {
    ORV_LOG(notch) << "displays changed — " << s_.screens.screens().size() << " attached";
    // The held id may belong to a display that is gone. Forgetting it makes the next layout choose
    // without it, even during dictation.
    heldDisplay_.reset();
    refresh();
}

// Gives the frame of the display to use and remembers that display for the next choice. An empty
// result means that nothing was chosen or that the choice isn't among the current screens.
std::optional<QRectF> NotchPanel::targetScreen() {
    const auto candidates = ui::DisplayLookup::stripDisplayCandidates(s_.screens);
    const auto screens = s_.screens.screens();
    std::optional<std::uint32_t> main;
    // An index beyond the list counts as having no main display.
    if (const auto index = s_.screens.mainScreen(); index && *index < screens.size())
        main = ui::DisplayLookup::displayID(screens[*index]);
    const auto chosen = StripDisplay::choose(s_.screens.pointerLocation(), candidates, heldDisplay_, dictationBusy(), main);
    if (!chosen) return std::nullopt;
    heldDisplay_ = chosen;
    const auto screen = ui::DisplayLookup::screen(chosen, s_.screens);
    if (!screen) return std::nullopt;
    return screen->frame;
}

void NotchPanel::update() {
    if (!panel_) return;
    const auto screen = targetScreen();
    // Without a display the previous frame and root stay in place.
    if (!screen) return;
    // Done before the root is filled, so a strip that is listening, transcribing or showing a
    // failure never carries a selection offer.
    if (s_.dictation.phase().kind != NotchPhase::Kind::idle) setHasSelection(false);
    // A screen without a cutout counts as 0 × 0, which the layout functions read as no notch.
    const QSizeF cutout = notchCutout(s_.screenInfo.area(*screen)).value_or(QSizeF(0, 0));

    NotchPanelLayout::Inputs layout;
    layout.cutoutWidth = cutout.width();
    layout.cutoutHeight = cutout.height();
    layout.looks = strip_->geometryInputs(NotchState::hoverExpanded);
    // The row texts decide how wide the open list is, so "None" and all target names are measured.
    layout.looks.listRowNames = {QStringLiteral("None")};
    for (const auto& entry : s_.translation.targetEntries()) layout.looks.listRowNames << entry.name;
    // With four languages the add pill is counted in the width, with five it isn't.
    layout.looks.addPillFollows = s_.translation.languages().size() < 5;
    layout.isToneMenuOpen = isToneMenuOpen_;
    layout.hasPreferences = true;
    layout.loadedTones = int(s_.settings.tones().size());
    const NotchTextWidths widths(s_.measurer);
    const qreal ws = NotchPanelLayout::stripWidth(layout, widths);
    const qreal h = NotchPanelLayout::stripHeight(layout);
    panel_->setFrame(NotchPanelLayout::panelFrame(*screen, ws, h));

    QPointer<NotchPanel> self(this);
    // Wraps a captureless function so that it runs on the panel while it exists and does nothing
    // afterwards; the strip may hold the result for longer than one layout.
    const auto weak = [self](void (*f)(NotchPanel&)) {
        return [self, f] {
            if (self) f(*self);
        };
    };
    NotchStrip::Root root;
    // Must equal the width that panelFrame() gives the window, which adds the same 48.
    root.container = ws + 48;
    root.cutoutWidth = cutout.width();
    root.cutoutHeight = cutout.height();
    root.isToneMenuOpen = isToneMenuOpen_;
    root.isPointerOver = isPointerOver_;
    root.hasSelection = hasSelection_;
    root.learnedNotice = learnedNotice_;
    root.learnedToken = learnedToken_;
    root.isCopiedNotice = isCopiedNotice_;
    root.copiedIntoTerminal = copiedIntoTerminal_;
    root.dismissToken = dismissToken_;
    root.collapseToken = collapseToken_;
    root.expandToken = expandToken_;
    root.isOptimiseLesson = isOptimiseLesson_;
    // The shell's handler is looked up when the undo is pressed, so one set after this layout is
    // still found.
    root.onUndoLearned = weak([](NotchPanel& p) {
        if (p.onUndoLearned) p.onUndoLearned();
    });
    root.onLearnedDone = weak([](NotchPanel& p) { p.clearLearnedNotice(); });
    root.onCopiedDone = weak([](NotchPanel& p) {
        if (p.isCopiedNotice_) p.dropCopiedNotice();
    });
    root.onToneMenu = weak([](NotchPanel& p) {
        p.isToneMenuOpen_ = !p.isToneMenuOpen_;
        p.refresh();
    });
    root.onToneMenuDismiss = weak([](NotchPanel& p) {
        if (!p.isToneMenuOpen_) return;
        p.isToneMenuOpen_ = false;
        p.refresh();
    });
    root.onHitRegions = [self](const NotchHitRegions& regions) {
        if (self) self->hitRegionsChanged(regions);
    };
    // These handlers are copied as they stand: one assigned later reaches the strip at the next
    // update().
    root.onMic = onMic;
    root.onOptimise = onOptimise;
    root.onUndo = onUndo;
    root.onComplete = onComplete;
    root.onDiscard = onDiscard;
    root.onToneSelected = onToneSelected;
    strip_->setRoot(std::move(root));
    // The area also depends on isToneMenuOpen_, which can change while the regions stay equal, and
    // hitRegionsChanged() returns early for equal regions.
    applyClickArea();
    placeCoachMark();
}

void NotchPanel::applyClickArea() {
    // The window takes a click wherever a control is, before the pointer's moves have been followed.
    if (panel_) panel_->setClickArea(NotchHitRegionRules::clickArea(hitRegions_, isToneMenuOpen_));
}

// The mark shows only while the lesson is on, the strip is visible, dictation is idle and the held
// display is still found; otherwise it is hidden. Its window is made the first time it is needed.
void NotchPanel::placeCoachMark() {
    const bool idle = s_.dictation.phase().kind == NotchPhase::Kind::idle;
    std::optional<ui::DisplayScreen> screen;
    if (isOptimiseLesson_ && panel_ && panel_->isVisible() && idle) screen = ui::DisplayLookup::screen(heldDisplay_, s_.screens);
    if (!screen) {
        if (coachMark_) coachMark_->orderOut();
        return;
    }
    if (!coachMark_ && s_.makeCoachMark) coachMark_ = s_.makeCoachMark();
    if (!coachMark_) return;
    const QSizeF cutout = notchCutout(s_.screenInfo.area(screen->frame)).value_or(QSizeF(0, 0));
    coachMark_->setFrame(NotchPanelLayout::coachMarkFrame(screen->frame, cutout.width()));
    coachMark_->orderFront();
}

// During dictation the strip stays where it is. At other times a move within the held display
// returns early, so ordinary pointer movement causes no layout here.
void NotchPanel::followPointerDisplay() {
    if (dictationBusy()) return;
    const auto display = ui::DisplayLookup::pointerDisplayID(s_.screens);
    if (!display || heldDisplay_ == display) return;
    ORV_LOG(notch) << "pointer crossed to display " << *display << " — re-placing the strip";
    update();
}

void NotchPanel::startPointerMonitors() {
    if (pointerMonitor_) return;
    QPointer<NotchPanel> self(this);
    pointerMonitor_ = s_.monitor.watchPointer([self] {
        if (self) self->pointerMoved();
    });
}

void NotchPanel::stopPointerMonitors() {
    pointerMonitor_.reset();
    isPointerOver_ = false;
    // A dwell still waiting would mark the hidden strip hovered for its next showing.
    dwell_.cancel();
}

// Judges hover from the pointer's position in panel coordinates. Leaving a hovered strip takes
// effect at once, while entering waits for the dwell.
void NotchPanel::pointerMoved() {
    if (!panel_ || !panel_->isVisible()) return;
    // Comes first because it may move the panel, and the frame is read below.
    followPointerDisplay();
    const QPointF global = s_.monitor.pointer();
    QPointF p = global - panel_->frame().topLeft();
    // A pointer pushed against the top edge gives y = 0 or less; 0.5 puts it inside a region that
    // starts at the top.
    p.setY(std::max<qreal>(p.y(), 0.5));
    const bool inRegion = NotchHitRegionRules::contains(hitRegions_, p);
    const QRectF box = NotchHitRegionRules::bounds(hitRegions_, 6);
    const bool inMenu = !hitRegions_.empty() && p.x() >= box.left() && p.x() < box.right() && p.y() >= box.top() &&
                        p.y() < box.bottom();
    // With the tone menu open one box around the regions counts, so crossing a gap between them
    // doesn't end the hover.
    const bool over = isToneMenuOpen_ ? inMenu : inRegion;
    if (over == isPointerOver_) return;
    dwell_.cancel();
    if (over) {
        // Further moves over the strip restart the wait until it fires: moves at 0 and 80 ms give
        // a hover at 200 ms.
        dwell_ = s_.clock.after(120ms, this, [this] {
            isPointerOver_ = true;
            refresh();
        });
    } else {
        isPointerOver_ = false;
        refresh();
    }
}

// The early return for equal regions also ends the loop in which a layout reports regions, the
// regions change the hover and the hover causes a layout.
void NotchPanel::hitRegionsChanged(const NotchHitRegions& regions) {
    if (regions == hitRegions_) return;
    hitRegions_ = regions;
    applyClickArea();
    if (panel_ && !regions.empty()) {
        qreal lowest = 0;
        for (const auto& r : regions) lowest = std::max(lowest, r.rect.bottom());
        const QRectF frame = panel_->frame();
        // Regions are in panel coordinates, so a bottom edge compares directly with the height: a
        // region ending at 200 in a panel 183 high makes it 224 high.
        if (frame.height() < lowest) panel_->setFrame(QRectF(frame.topLeft(), QSizeF(frame.width(), lowest + 24)));
    }
    const Instant now = s_.clock.now();
    // Logs the first report, any change in the number of regions, and otherwise at most one report
    // per 500 ms.
    if (qsizetype(lastLoggedRegionCount_) != qsizetype(regions.size()) || !lastRegionLog_ || now - *lastRegionLog_ > 500ms) {
        lastRegionLog_ = now;
        lastLoggedRegionCount_ = qsizetype(regions.size());
        const QRectF bounds = panel_ ? QRectF(QPointF(0, 0), panel_->frame().size()) : QRectF();
        ORV_LOG(notch) << "hit regions " << NotchHitRegionRules::summary(regions) << " in " << rectString(bounds);
    }
    // Regions can move under a pointer that stands still, so hover is judged again without waiting
    // for a move.
    pointerMoved();
}

void NotchPanel::caretEvent(const NotchCaretEvent& e) {
    using K = NotchCaretEvent::Kind;
    const QPointF pointer = s_.monitor.pointer();
    switch (e.kind) {
    // Kept for the release, where isSelecting() gets both the press and the release point.
    case K::leftDown: pressBeganAt_ = pointer; return;
    case K::keyDown:
        // These keys can change what is selected, so they ask for a check. Other keys drop a known
        // selection at once, unless command is held, as with a copy shortcut.
        if (e.key == NotchCaretEvent::Key::returnOrArrow ||
            (e.key == NotchCaretEvent::Key::selectAllLetter && e.commandOnly)) {
            runSelectionCheck(NotchGesture::isSelecting(e, hasSelection_, pressBeganAt_, pointer));
        } else if (hasSelection_ && !e.commandHeld) {
            setHasSelection(false);
            refresh();
        }
        return;
    case K::leftUp:
    case K::rightDown: runSelectionCheck(NotchGesture::isSelecting(e, hasSelection_, pressBeganAt_, pointer)); return;
    }
}

// Waits 120 ms and tests the conditions then, not at the time of the event. Each call takes a new
// generation number, so if check 8 starts while 7 is waiting for its answer, the answer to 7 is
// ignored.
void NotchPanel::runSelectionCheck(bool isGesture) {
    const std::uint64_t generation = ++selectionGeneration_;
    pendingSelectionRead_ = s_.clock.after(120ms, this, [this, generation, isGesture] {
        QString skipped;
        if (!s_.defaults.boolean(panelOnboardingKey)) skipped = QStringLiteral("onboarding not complete");
        else if (!panel_ || !panel_->isVisible()) skipped = QStringLiteral("strip not visible");
        else if (s_.dictation.phase().kind != NotchPhase::Kind::idle) skipped = QStringLiteral("dictation not idle");
        if (!skipped.isEmpty()) {
            ORV_LOG(notch) << "selection check skipped — " << skipped;
            // A skipped check ends like one that found nothing: the selection is cleared and the
            // dismiss counter moves.
            return finishSelectionCheck(generation, true, false);
        }
        if (!isGesture) {
            ORV_LOG(notchSelection) << "selection check — not a selecting gesture, so not asked";
            return finishSelectionCheck(generation, true, false);
        }
        QPointer<NotchPanel> self(this);
        // The answer may come after the panel is gone or a newer check has begun; the guarded
        // pointer covers the first case and the generation the second.
        s_.selection.checkEditableSelection([self, generation](bool found) {
            if (self) self->finishSelectionCheck(generation, false, found);
        });
    });
}

void NotchPanel::finishSelectionCheck(std::uint64_t generation, bool, bool found) {
    if (generation != selectionGeneration_) return;  // cancelled by a newer check or by hiding
    if (found) {
        if (!hasSelection_) ORV_LOG(notch) << "editable selection — \u2726 waits for a hover on the bead";
        setHasSelection(true);
    } else {
        setHasSelection(false);
        // Moves even when no selection was known, so each current check that finds nothing reaches
        // the strip as a dismissal.
        ++dismissToken_;
    }
    refresh();
}

void NotchPanel::stopCaretMonitor() {
    caretMonitor_.reset();
    pendingSelectionRead_.cancel();
    // Cancelling stops only the timer; the new number also discards an answer the probe still
    // owes.
    ++selectionGeneration_;
    setHasSelection(false);
}

}  // namespace orvelle::notch
