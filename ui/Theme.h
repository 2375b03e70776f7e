/*
 * Defines colours as compile-time constants, plus helpers that build a grey or a copy of a colour
 * at another opacity. The constants are static constexpr members, so no Theme object is needed and
 * the header can be included anywhere without a matching definition in a source file. A fourth
 * number is an alpha of 0 to 255; three numbers mean opaque. Opacities noted beside values are
 * rounded to that scale: 0.62 becomes 158, since 0.62 × 255 is 158.1. Translucent values are
 * spelled out in full, so a change to a base colour does not reach them.
 */
#pragma once

#include <QColor>

namespace orvelle::ui {

// The application's named colours: the one place a colour is spelled. The application draws in light
// appearance only, so none of these change with the desktop's theme.
struct Theme {
    // Text
    static constexpr QColor ink{15, 26, 42};
    static constexpr QColor inkStrong{17, 24, 39};
    // Three units of green below ink, so a comparison with a tolerance can take one for the other.
    // The slate shadows further down (shadow, shadowSoft, shadowRaised, shadowTour) repeat these
    // three numbers with an alpha and have to be changed along with them to keep the same tone.
    static constexpr QColor inkDeep{15, 23, 42};
    static constexpr QColor inkSecondary{100, 116, 139};
    static constexpr QColor inkTertiary{148, 163, 184};
    static constexpr QColor inkSubdued{107, 114, 128};
    static constexpr QColor inkSlate{51, 65, 85};
    static constexpr QColor inkSlateMid{71, 85, 105};
    static constexpr QColor inkLabel{55, 65, 81};
    static constexpr QColor inkNotice{75, 85, 99};
    static constexpr QColor inkNote{138, 148, 166};
    static constexpr QColor inkGrey{112, 112, 112};
    static constexpr QColor inkFaint{181, 181, 181};
    static constexpr QColor inkStatus{162, 162, 162};
    static constexpr QColor inkOff{184, 188, 196};
    static constexpr QColor inkWarm{28, 26, 25};
    static constexpr QColor inkDivider{56, 56, 56};
    static constexpr QColor inkLegal{61, 61, 61};
    static constexpr QColor inkKeyLegend{107, 107, 112};
    static constexpr QColor inkMarquee{10, 10, 10};
    static constexpr QColor inkMarqueeHidden{10, 10, 10, 158};  // opacity 0.62
    static constexpr QColor inkDemo{29, 29, 31};
    // Serves as a surface too: a disabled PrimaryButton fills its plate with it, under a white
    // title.
    static constexpr QColor muted{156, 163, 175};
    static constexpr QColor onInk{255, 255, 255};

    // Surfaces
    static constexpr QColor fillDark{15, 15, 15};
    static constexpr QColor fillNearBlack{22, 22, 22};
    static constexpr QColor fillHintDark{30, 32, 34};
    static constexpr QColor fillSubtle{239, 239, 239};
    static constexpr QColor fillHover{249, 249, 249};
    static constexpr QColor fillCard{250, 250, 250};
    static constexpr QColor fillCardCool{250, 250, 251};
    static constexpr QColor fillField{243, 244, 246};
    static constexpr QColor fillChip{241, 245, 249};
    static constexpr QColor fillSelectedHover{230, 230, 230};
    static constexpr QColor fillDemo{241, 241, 243};
    static constexpr QColor fillTextSelection{180, 213, 254};
    static constexpr QColor fillExercisePane{125, 125, 125, 13};  // opacity 0.05
    static constexpr QColor fillExerciseField{255, 251, 251, 128};
    static constexpr QColor fillShieldTop{250, 250, 252};
    static constexpr QColor fillShieldBottom{226, 230, 238};
    static constexpr QColor fillKeyTop{237, 237, 239};
    static constexpr QColor fillKeyBottom{220, 220, 224};
    // inkStrong's numbers at about 12 %. Over white this comes to roughly 226, 227, 229; over
    // another surface the result shifts with what lies below.
    static constexpr QColor fillTrack{17, 24, 39, 31};

    // Lines and borders
    static constexpr QColor hairline{233, 238, 245};
    static constexpr QColor border{226, 232, 240};
    static constexpr QColor lineSoft{231, 235, 240};
    static constexpr QColor lineControl{229, 231, 235};
    static constexpr QColor lineFaint{241, 244, 248};
    static constexpr QColor lineStrong{209, 213, 219};
    static constexpr QColor lineHover{226, 226, 226};
    static constexpr QColor lineChipHover{216, 216, 216};
    static constexpr QColor lineLight{234, 234, 234};
    static constexpr QColor lineCard{233, 233, 233};
    static constexpr QColor lineWhisper{240, 240, 240};
    static constexpr QColor lineSteel{201, 212, 226};
    static constexpr QColor lineToggle{201, 201, 201};
    static constexpr QColor lineOff{235, 237, 240};
    static constexpr QColor lineCardRowHover{227, 232, 239};
    static constexpr QColor lineKeycap{164, 161, 158};
    static constexpr QColor lineKeycapEdge{214, 217, 222};
    static constexpr QColor lineRuleWarm{191, 137, 114};
    // fillDark's numbers at a low alpha, so the line darkens a light surface by a little: white
    // becomes about 241, and the red channel of fillField goes from 243 to about 230.
    static constexpr QColor lineFilm{15, 15, 15, 15};  // opacity 0.06
    static constexpr QColor lineCancel{15, 15, 15, 38};  // opacity 0.15

    // Accent and state
    static constexpr QColor accentSoft{191, 213, 245};
    static constexpr QColor accent{255, 121, 28};
    static constexpr QColor accentBright{255, 124, 33};
    static constexpr QColor accentGlow{255, 145, 68};
    static constexpr QColor accentWash{255, 244, 235};
    // Holds its own copy of accent's numbers, so the two have to be changed together. withOpacity
    // cannot supply the value here, as it is not constexpr.
    static constexpr QColor accentTint{255, 121, 28, 13};  // opacity 0.05
    static constexpr QColor accentAction{181, 73, 26};
    // Taken from accent, so it follows a change there. accent has to stay declared above it, as a
    // constant in a class can only be initialised from one already declared.
    static constexpr QColor focus = accent;  // the keyboard focus ring
    static constexpr QColor brand{249, 115, 22};
    static constexpr QColor danger{215, 0, 21};
    static constexpr QColor dangerFill{220, 38, 38};
    static constexpr QColor dangerBright{224, 43, 36};
    static constexpr QColor dangerDeep{185, 28, 28};
    static constexpr QColor failure{215, 1, 1};
    static constexpr QColor toastFailed{229, 72, 77};
    static constexpr QColor toastDone{34, 160, 107};
    static constexpr QColor success{21, 128, 61};
    static constexpr QColor successFill{22, 163, 74};
    static constexpr QColor successBright{34, 197, 94};
    static constexpr QColor connected{38, 173, 71};
    static constexpr QColor connectedHalo{8, 194, 77, 51};
    static constexpr QColor markWrong{217, 48, 37};
    static constexpr QColor markRight{52, 168, 83};
    static constexpr QColor warningInk{146, 64, 14};
    static constexpr QColor warningFill{254, 243, 199};
    static constexpr QColor warningStroke{253, 230, 138};
    static constexpr QColor warningSign{255, 176, 32};
    static constexpr QColor warningSignMark{40, 26, 6};
    static constexpr QColor updateGroundBottom{255, 248, 241};
    static constexpr QColor tryRipple{240, 192, 138};

    // Logos
    static constexpr QColor logoRed{234, 67, 53};
    static constexpr QColor logoBlue{66, 133, 244};
    static constexpr QColor logoGreen{15, 157, 88};
    static constexpr QColor logoCalendar{26, 115, 232};
    static constexpr QColor logoAubergine{74, 21, 75};

    // Artwork
    static constexpr QColor orbCoreRaised{129, 140, 248};
    static constexpr QColor orbCore{147, 197, 253};
    static constexpr QColor orbEdgeRaised{236, 72, 153};
    static constexpr QColor orbEdge{196, 181, 253};
    // From here to ballEdge no channel rises from one colour to the next, which keeps the order
    // light to dark. ballShine and ballRim are translucent and let what is below them through.
    static constexpr QColor ballLight{255, 214, 170};
    static constexpr QColor ballMid{255, 151, 72};
    static constexpr QColor ballDeep{240, 104, 40};
    static constexpr QColor ballEdge{214, 84, 34};
    static constexpr QColor ballShine{255, 255, 255, 190};
    static constexpr QColor ballRim{255, 236, 214, 200};
    static constexpr QColor duskTop{28, 34, 64};
    static constexpr QColor duskMiddle{58, 46, 102};
    static constexpr QColor duskBottom{150, 78, 90};
    static constexpr QColor duskGlow{255, 160, 90, 150};
    // duskGlow's numbers at alpha 0, so a fade between the two that interpolates each channel on
    // its own changes only the opacity; ending at clear would pull it towards black. duskCool and
    // duskCoolClear are paired the same way, so edit each pair together.
    static constexpr QColor duskGlowClear{255, 160, 90, 0};
    static constexpr QColor duskCool{120, 150, 255, 90};
    static constexpr QColor duskCoolClear{120, 150, 255, 0};

    // Notch
    static constexpr QColor notchCream{246, 241, 232};
    static constexpr QColor notchEdge{255, 246, 232};
    static constexpr QColor notchFaint{235, 235, 235};
    static constexpr QColor notchOrangeLight{255, 178, 122};
    static constexpr QColor notchGlowHot{255, 158, 70};
    static constexpr QColor notchGlowPeach{255, 201, 143};
    static constexpr QColor notchGlowCore{255, 231, 206};
    static constexpr QColor notchHalo{255, 210, 145};
    static constexpr QColor notchSpark{255, 243, 224};
    static constexpr QColor notchShadowNear{255, 152, 62};
    static constexpr QColor notchShadowMid{255, 132, 42};
    static constexpr QColor notchShadowFar{255, 120, 30};
    static constexpr QColor notchEdgeStroke{255, 138, 38};
    static constexpr QColor notchConnected{30, 215, 96};

    // Veils, shadows and scrims
    static constexpr QColor clear{0, 0, 0, 0};
    // Invisible like clear, yet not equal to it: the channels are 255, so a comparison tells them
    // apart, and a channel-by-channel fade from white stays white instead of turning grey.
    static constexpr QColor whiteClear{255, 255, 255, 0};
    static constexpr QColor whiteGhostHover{255, 255, 255, 36};  // opacity 0.14
    static constexpr QColor whiteGhostPressed{255, 255, 255, 56};  // opacity 0.22
    static constexpr QColor whiteVeil55{255, 255, 255, 140};  // opacity 0.55
    static constexpr QColor whiteVeil62{255, 255, 255, 158};  // opacity 0.62
    static constexpr QColor whiteVeil70{255, 255, 255, 179};  // opacity 0.7
    static constexpr QColor whiteVeil85{255, 255, 255, 217};  // opacity 0.85
    static constexpr QColor whiteRimKey{255, 255, 255, 204};
    static constexpr QColor whiteRimShield{255, 255, 255, 220};
    static constexpr QColor whiteRim{255, 255, 255, 230};
    static constexpr QColor shadow{15, 23, 42, 15};  // opacity 0.06
    static constexpr QColor shadowSoft{15, 23, 42, 20};  // opacity 0.08
    static constexpr QColor shadowRaised{15, 23, 42, 26};  // opacity 0.1
    static constexpr QColor shadowTour{15, 23, 42, 31};
    static constexpr QColor shadowCard{0, 0, 0, 26};
    static constexpr QColor shadowPill{0, 0, 0, 15};
    static constexpr QColor shadowChip{0, 0, 0, 18};
    static constexpr QColor shadowHint{0, 0, 0, 46};
    static constexpr QColor shadowToast{0, 0, 0, 56};  // opacity 0.22
    static constexpr QColor shadowToastCard{0, 0, 0, 71};  // opacity 0.28
    static constexpr QColor shadowShield{10, 10, 10, 66};
    static constexpr QColor shadeSoft{0, 0, 0, 13};  // opacity 0.05
    static constexpr QColor blackVeil12{0, 0, 0, 31};  // opacity 0.12
    static constexpr QColor blackVeil25{0, 0, 0, 64};  // opacity 0.25
    static constexpr QColor blackVeil35{0, 0, 0, 89};  // opacity 0.35
    // Leaves about half of what is below: white becomes 127.
    static constexpr QColor scrim{0, 0, 0, 128};

    // A grey of n, n, n; a colour at an opacity between 0 and 1; and a colour at an alpha of 0 to 255.
    static constexpr QColor grey(int n) { return QColor(n, n, n); }
    // The colour comes in by value, so the constants stay as they are. QColor keeps the alpha in
    // 16 bits, so the result can differ from a constant rounded to 8: accent at 0.05 holds 3277 of
    // 65535, accentTint's 13 holds 3341, and the two do not compare equal.
    static QColor withOpacity(QColor c, qreal opacity) {
        c.setAlphaF(float(opacity));
        return c;
    }
    // Replaces the alpha rather than scaling it: withAlpha(shadow, 128) gives 128, not half of
    // shadow's 15. The same holds for withOpacity.
    static QColor withAlpha(QColor c, int alpha) {
        c.setAlpha(alpha);
        return c;
    }
};

}  // namespace orvelle::ui
