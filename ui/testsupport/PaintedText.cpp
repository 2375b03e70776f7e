/*
 * Collects the text of a widget in two ways. paintedText() renders the widget onto a device whose
 * engine ignores shapes and pictures and notes text runs, so hand-drawn text is caught as well.
 * accessibleText() paints nothing and reads the accessibility properties instead.
 */
#include "ui/testsupport/PaintedText.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QWidget>

#include <climits>

namespace orvelle::testing {

namespace {

// A paint engine that draws nothing and keeps every run of text it is handed.
class TextRecordingEngine final : public QPaintEngine {
public:
    // Claiming all features keeps QPainter from emulating missing ones, which could turn text into
    // paths or pixmaps before it gets here.
    TextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    QStringList runs;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override {
        // Runs of blanks alone are dropped; the others are kept untrimmed, in painting order.
        if (!item.text().trimmed().isEmpty()) runs << item.text();
    }
    Type type() const override { return QPaintEngine::User; }
};

class TextRecordingDevice final : public QPaintDevice {
public:
    explicit TextRecordingDevice(QSize size) : size_(size) {}
    TextRecordingEngine engine;
    // The base class wants a non-const engine from a const method, hence the cast. The device owns
    // the engine.
    QPaintEngine* paintEngine() const override { return const_cast<TextRecordingEngine*>(&engine); }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        // 25.4 mm per inch at 96 dots per inch, in whole numbers: 96 pixels give 25 mm.
        case PdmWidthMM: return size_.width() * 254 / 960;
        case PdmHeightMM: return size_.height() * 254 / 960;
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return QPaintDevice::metric(m);
        }
    }

private:
    QSize size_;
};

}  // namespace

QStringList paintedText(QWidget& widget) {
    widget.ensurePolished();
    // A widget that was never given a size takes its size hint; an explicit size is respected,
    // since text may wrap or elide by it.
    if (widget.size().isEmpty() || !widget.testAttribute(Qt::WA_Resized)) widget.resize(widget.sizeHint());
    TextRecordingDevice device(widget.size());
    widget.render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    return device.engine.runs;
}

QStringList accessibleText(QWidget& widget) {
    QStringList out;
    // The search is recursive and does not look at visibility, so names of hidden children are
    // listed too.
    QList<QWidget*> all = widget.findChildren<QWidget*>();
    all.prepend(&widget);
    for (QWidget* w : all) {
        if (!w->accessibleName().isEmpty()) out << w->accessibleName();
        if (!w->accessibleDescription().isEmpty()) out << w->accessibleDescription();
    }
    return out;
}

}  // namespace orvelle::testing
