/*
 * Computes the size, radius, paddings and shift of the strip's body for one look, keeping no state
 * between calls. make() measures the texts first, then partLook either sets up a row look or
 * returns false, which hands the work to textLook. For a row look openPartMenus has to run before
 * placeParts, because placeParts reads the minimum width and the centring that an open menu sets.
 * A cutout width of 0 stands for a display without a cutout and switches the width formulas.
 */
#include "notch/NotchGeometry.h"

#include "input/desktop/Workspace.h"

#include <algorithm>
#include <cmath>

namespace orvelle::notch {

namespace {

using S = NotchState;

// Space needed left and right of the cutout, before paddings and gaps. `minimum` is a floor for
// the whole body's width, and `centred` rules out the shifted layout in placeParts.
struct Part {
    qreal left = 0, right = 0, minimum = 0;
    bool centred = false;
};

// The measured widths the looks are built from.
struct NotchMeasures {
    qreal T, C, P, TP, LR, MW, micMenuHeight;
};

NotchMeasures measureNotch(const NotchGeometry::Inputs& in, const NotchTextWidths& w) {
    const qlonglong n = in.microphoneNames.size();
    // Chips count as 0 before onboarding, so the layout can add T, C and P without asking again.
    return {.T = in.onboarded ? w.notchToneChipWidth(in.toneName) + 11 + 4 + 8 + 9 : 0,
            .C = in.onboarded && in.chipText ? w.notchChipTextWidth(*in.chipText) + 29 + 4 + 8 + 9 + 6 : 0,
            .P = in.onboarded && in.liveTag ? w.notchActionPillWidth(*in.liveTag) : 0,
            .TP = w.notchTonePillsWidth(in.presetToneNames, in.toneName),
            .LR = w.notchTranslationRowWidths(in.listRowNames, in.addPillFollows).first + 10 + 10,
            .MW = w.notchMicMenuWidth(in.microphoneNames),
            .micMenuHeight = 26 * qreal(std::clamp<qlonglong>(n, 1, 4)) + 56};
}

// The row looks (listening, resting, silent): their parts either side of the cutout and their frame.
// False for a look that shows a line of text instead.
bool partLook(const NotchGeometry::Inputs& in, const NotchMeasures& m, NotchGeometry& g, Part& part) {
    // The binding goes by position and every member is a qreal, so reordering NotchMeasures
    // without changing these name lists would swap widths without an error.
    const auto [T, C, P, TP, LR, MW, micMenuHeight] = m;
    const qreal e = in.cutoutHeight;
    const bool notch = in.cutoutWidth > 0;
    const qlonglong n = in.microphoneNames.size();
    switch (in.look) {
    case S::listening:
    case S::listeningWithControls:
        part.left = 24;
        // With P at 0 the extra 8 falls away too, leaving 56.
        part.right = in.look == S::listening ? P : (P > 0 ? P + 8 + 56 : 56);
        g = {0, std::max<qreal>(e + 7, 44), 18, 22, 10, 10, 0, 10, 10, 0};
        break;
    case S::resting:
    case S::restingAfterRewrite:
        part.left = n >= 2 ? 77 : 56;
        part.right = T + C + (in.look == S::restingAfterRewrite ? 30 : 0);
        g = {0, 44, 18, 22, 10, 10, 0, 10, 10, 0};
        break;
    case S::hoverExpanded:
    case S::restingDictation:
        part.left = n >= 2 ? 45 : 24;
        part.right = T + C;
        g = {0, 44, 18, 22, 10, 10, 0, 10, 10, 0};
        break;
    case S::silent:
        part.left = 17.3195;
        part.right = 0;
        // Beside a cutout only the left side takes room, 17.3195 + 10 + 6 = 33.3195 against 0 on
        // the right, which placeParts turns into a shift to the left.
        g = {0, 32.5, 12, 16.25, 10, notch ? 0.0 : 10.0, 0, notch ? 6.0 : 0.0, 0, 0};
        break;
    default: return false;
    }
    return true;
}

// A resting row grows for its open tone menu, target list or microphone menu.
void openPartMenus(const NotchGeometry::Inputs& in, const NotchMeasures& m, NotchGeometry& g, Part& part) {
    const auto [T, C, P, TP, LR, MW, micMenuHeight] = m;
    const bool notch = in.cutoutWidth > 0;
    if (in.look == S::resting || in.look == S::restingAfterRewrite || in.look == S::hoverExpanded ||
        in.look == S::restingDictation) {
        if (in.isToneMenuOpen) {
            g.height = 80;
            g.radius = 22;
            part.minimum = notch ? 240 : TP + 20;
            part.centred = true;
        } else if (in.isListOpen) {
            g.height = 80;
            g.radius = 22;
            part.minimum = std::max<qreal>(notch ? 240 : 0, LR);
            part.centred = true;
        }
        // The microphone menu can be open along with either of the others: it only raises the
        // minimum, and its height replaces the list's 80 but not the tone menu's.
        if (in.isMicMenuOpen) {
            part.minimum = std::max(part.minimum, MW);
            g.radius = 22;
            if (!in.isToneMenuOpen) g.height = micMenuHeight;
        }
    }
}

// The width and shift of a row look: its parts beside the cutout, or side by side without one.
void placeParts(const NotchGeometry::Inputs& in, const NotchMeasures& m, const Part& part, NotchGeometry& g) {
    const qreal u = in.cutoutWidth;
    const bool notch = u > 0;
    const qreal C = m.C;
    if (!notch) {
        const bool listening = in.look == S::listening || in.look == S::listeningWithControls;
        // A listening row without a cutout reserves 18 + 48 in place of the leading padding: with
        // nothing on the right that makes 24 + 18 + 10 + 48 = 100.
        const qreal K = listening ? 18 + g.trailing + 48 : g.leading + g.trailing;
        g.width = std::max(part.minimum, part.left + (part.right > 0 ? part.right + 10 : 0) + K);
        g.shift = 0;
    } else {
        const qreal leftSide = part.left + g.leading + g.leftGap;
        const qreal rightSide = part.right + g.trailing + g.rightGap;
        const bool offCentre = !part.centred && (in.look == S::silent || ((in.look == S::resting ||
                                                                            in.look == S::restingAfterRewrite) &&
                                                                           C == 0));
        if (offCentre) {
            g.width = std::max(part.minimum, u + leftSide + rightSide);
            // Half the difference of the sides moves the body's centre so that the cutout still
            // falls between its parts: sides of 76 and 92 give 8 to the right.
            g.shift = (rightSide - leftSide) / 2;
        } else {
            // Both sides get the room of the larger one, which keeps the cutout in the middle
            // without a shift.
            g.width = std::max(part.minimum, u + 2 * std::max(leftSide, rightSide));
            g.shift = 0;
        }
    }
}

// The looks that show a line of text below the cutout.
NotchGeometry textLook(const NotchGeometry::Inputs& in, const NotchTextWidths& w, const NotchMeasures& m) {
    const auto [T, C, P, TP, LR, MW, micMenuHeight] = m;
    const qreal u = in.cutoutWidth;
    const qreal e = in.cutoutHeight;
    const bool notch = u > 0;
    // Top of the text line: 2 below the cutout, or 10 from the top without one. A cutout 32 high
    // gives 34 and a body 64 high.
    const qreal b = e > 0 ? e + 2 : 10;
    NotchGeometry g = {0, b + 30, 22, 22, 10, 10, b, 10, 10, 0};
    switch (in.look) {
    case S::transcribing:
    case S::complete:
    case S::optimizing:
    case S::optimized: {
        qreal widest = 0;
        using G = NotchGeometry;
        // All the status texts are measured, not just the current one, so the width stays the same
        // while these four looks follow each other.
        QStringList texts{G::transcribingText, G::optimizingText, G::completeText, G::optimizedText, G::slowAnswerText};
        texts += in.selectionStatusTexts;
        for (const QString& t : texts) widest = std::max(widest, w.notchTextWidth(t));
        g.width = notch ? std::max<qreal>(widest + 28 + 20, 291) : widest + 38 + 10;
        g.leading = g.trailing = 0;
        break;
    }
    case S::didNotCatch: {
        const qreal F = w.notchTextWidth(in.failureMessage.value_or(NotchGeometry::didNotCatchText));
        g.width = notch ? std::max<qreal>({F + 28 + 20, 291, u + 40}) : std::max<qreal>(F + 38 + 10, 40);
        break;
    }
    case S::learnedWord:
    case S::copiedToClipboard: {
        const qreal N = in.notice ? w.notchTextWidth(*in.notice) : 0;
        if (in.look == S::learnedWord && in.suggestionPending) {
            g.width = std::max(N + 60 + 55, u + 20);
            g.height = 24 + b + 10;
            break;
        }
        const qreal H = w.notchTextWidth(NotchGeometry::copiedText(in.copiedIntoTerminal));
        // H takes part even while a notice is shown, so the body also has room for the copied
        // text.
        g.width = notch ? std::max<qreal>({N > 0 ? N + 28 + 20 : 0, H + 28 + 20, 394.5}) : std::max(N, H) + 38 + 10;
        if (!in.addedLanguageNoticeOnly) g.width = std::max(g.width, u + 150);
        if (in.look == S::copiedToClipboard) {
            // Same precedence as in openPartMenus, but g.width already holds the text's width
            // here, so the menus may only widen it.
            if (in.isToneMenuOpen) {
                g.height = 80;
                g.width = std::max(g.width, notch ? 240 : TP + 20);
            } else if (in.isListOpen) {
                g.height = 80;
                g.width = std::max({g.width, notch ? 240.0 : 0.0, LR});
            }
            if (in.isMicMenuOpen) {
                g.width = std::max(g.width, MW);
                if (!in.isToneMenuOpen) g.height = micMenuHeight;
            }
        }
        break;
    }
    default: break;
    }
    return g;
}

}  // namespace

QString NotchGeometry::copiedText(bool intoTerminal) {
    // "Anywhere" is not true of a terminal's keys: they paste in terminals only.
    return QStringLiteral("Dictation complete. Press ") + input::Workspace::pasteKeys(intoTerminal) +
           (intoTerminal ? QStringLiteral(" to paste in the terminal.") : QStringLiteral(" to paste anywhere."));
}

NotchGeometry NotchGeometry::make(const Inputs& in, const NotchTextWidths& w) {
    const NotchMeasures m = measureNotch(in, w);
    NotchGeometry g;
    Part part;
    if (!partLook(in, m, g, part)) return textLook(in, w, m);
    openPartMenus(in, m, g, part);
    placeParts(in, m, part, g);
    return g;
}

}  // namespace orvelle::notch
