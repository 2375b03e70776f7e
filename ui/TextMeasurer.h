#pragma once

#include <QFont>
#include <QString>

namespace orvelle::ui {

// Width of one line of text as a view would set it. Rules that size things from text take one, so that
// their tests can give fixed widths and the application measures with the bundled font.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // In logical pixels, not rounded.
    virtual qreal width(const QString& text, const QFont& font) const = 0;
};

// Measures with Qt's font metrics (needs a GUI application).
class FontMetricsMeasurer final : public TextMeasurer {
public:
    qreal width(const QString& text, const QFont& font) const override;
};

}  // namespace orvelle::ui
