#include "ui/MacFont.h"

#include <QFontDatabase>
#include <QStringList>

#include <cmath>
#include <mutex>

Q_GUI_EXPORT int qt_defaultDpiY();

static void initResources() { Q_INIT_RESOURCE(ui); }

namespace orvelle {

QString MacFont::family() {
    static std::once_flag once;
    static QString name;
    std::call_once(once, [] {
        initResources();
        for (const char* file : {"Regular", "Medium", "SemiBold", "Bold"}) {
            const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/orvelle/fonts/Inter-%1.otf").arg(QLatin1String(file)));
            const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
            if (name.isEmpty() && !families.isEmpty()) name = families.first();
        }
        // Without the bundled files (a broken install) the platform's sans serif stands in.
        if (name.isEmpty()) name = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    });
    return name;
}

QStringList MacFont::families() { return {family(), emojiFamily()}; }

QFont MacFont::system(qreal size, QFont::Weight weight) {
    QFont font;
    // Emoji in user text come from the colour emoji font: the bundled font has none, and the desktop's
    // own fallback may pick a monochrome or missing one.
    font.setFamilies(families());
    if (size == std::floor(size)) {
        font.setPixelSize(int(size));
    } else {
        // QFont takes whole pixels only; a point size converted at the default DPI lands on the same
        // fractional pixel size on screens and on the images the tests render into.
        font.setPointSizeF(size * 72.0 / qt_defaultDpiY());
    }
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

}  // namespace orvelle
