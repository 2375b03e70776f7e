#include "ui/Font.h"

#include <QFontDatabase>
#include <QResource>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <mutex>

Q_GUI_EXPORT int qt_defaultDpiY();

static void initResources() { Q_INIT_RESOURCE(ui); }

namespace orvelle::ui {

namespace {
bool hasUprightWeights(const QString& family, std::initializer_list<int> weights) {
    if (!QFontDatabase::hasFamily(family)) return false;
    QList<int> found;
    for (const QString& style : QFontDatabase::styles(family))
        if (!QFontDatabase::italic(family, style)) found.append(QFontDatabase::weight(family, style));
    return std::ranges::all_of(weights, [&](int w) { return found.contains(w); });
}
}  // namespace

QString Font::family() {
    static std::once_flag once;
    static QString name;
    std::call_once(once, [] {
        // The desktop's own copy of the font serves when it has every weight we draw with: the bundled
        // files would only load the same faces a second time.
        if (hasUprightWeights(QStringLiteral("Inter"), {QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold})) {
            name = QStringLiteral("Inter");
            return;
        }
        initResources();
        for (const char* file : {"Regular", "Medium", "SemiBold", "Bold"}) {
            // The font is handed over where it lies in the program image rather than read into memory:
            // a copy by the font database and another by each face it opens would stay for good.
            const QResource resource(QStringLiteral(":/orvelle/fonts/Inter-%1.otf").arg(QLatin1String(file)));
            const QByteArray data =
                resource.compressionAlgorithm() == QResource::NoCompression
                    ? QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), resource.size())
                    : resource.uncompressedData();
            const int id = data.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(data);
            const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
            if (name.isEmpty() && !families.isEmpty()) name = families.first();
        }
        // Without the bundled files (a broken install) the platform's sans serif stands in.
        if (name.isEmpty()) name = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    });
    return name;
}

QStringList Font::families() { return {family(), emojiFamily()}; }

QFont Font::system(qreal size, QFont::Weight weight) {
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

}  // namespace orvelle::ui
