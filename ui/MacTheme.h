#pragma once

#include <QColor>

namespace orvelle {

// The application's named colours. The application draws in light appearance only, so none of these
// change with the desktop's theme.
struct MacTheme {
    static constexpr QColor ink{15, 26, 42};
    static constexpr QColor inkSecondary{100, 116, 139};
    static constexpr QColor inkTertiary{148, 163, 184};
    static constexpr QColor inkSubdued{107, 114, 128};
    static constexpr QColor hairline{233, 238, 245};
    static constexpr QColor border{226, 232, 240};
    static constexpr QColor accentSoft{191, 213, 245};
    static constexpr QColor muted{156, 163, 175};
    static constexpr QColor onInk{255, 255, 255};
    static constexpr QColor danger{215, 0, 21};
    static constexpr QColor shadow{15, 23, 42, 15};  // opacity 0.06

    // A grey of n, n, n; and a colour at an opacity between 0 and 1.
    static constexpr QColor grey(int n) { return QColor(n, n, n); }
    static QColor withOpacity(QColor c, qreal opacity) {
        c.setAlphaF(float(opacity));
        return c;
    }
};

}  // namespace orvelle
