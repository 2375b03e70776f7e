#pragma once

#include "notch/NotchPillStripValues.h"
#include "notch/NotchRow.h"
#include "ui/AccessibleOverlay.h"

#include <QBasicTimer>
#include <QWidget>

#include <QPainterPath>

#include <functional>
#include <map>
#include <tuple>
#include <memory>
#include <optional>

namespace orvelle::ui { class TextMeasurer; }
namespace orvelle::notch {

class NotchTextWidths;
class NotchVoice;

// The painted strip: the black pill with its faint edge, the voice light while the user speaks, the lit
// edge and the control row. It holds no rule of its own; every value comes from its owner. It repaints
// only while something moves (speech, the busy ring, an entry or a size change).
class NotchPillStrip : public QWidget {
    Q_OBJECT
public:
    // One clickable part of the row, in widget coordinates.
    struct Item {
        NotchRow::Control control;
        QRectF rect;
        QString label;     // what assistive technologies read
        std::function<void()> action;
        bool enabled = true;
        bool round = true;  // hit shape: the inscribed circle or capsule
        std::optional<speech::AudioInputDevice> device;  // a microphone row
        std::optional<QString> pill;             // a tone or target pill's title
        QString value = {};                      // what a chip is set to, read after its label
    };

    NotchPillStrip(const ui::TextMeasurer& measurer, std::shared_ptr<NotchVoice> voice, QWidget* parent = nullptr);
    ~NotchPillStrip() override;

    void setValues(NotchPillStripValues values);
    const NotchPillStripValues& values() const { return v_; }
    // Tests and renders fix the reduce-motion flag; otherwise each rebuild reads the process's flag.
    void setReduceMotion(bool on) {
        forcedReduceMotion_ = on;
        reduceMotion_ = on;
    }
    // Films of the strip: changes animate even though the widget is not on screen.
    void setRecording(bool on) { recording_ = on; }
    // Frame times in seconds since 1 January 2001; the real clock unless a render sets its own.
    void setTimeSource(std::function<double()> now);
    // The geometry as drawn now (it springs towards the values' geometry while visible).
    NotchGeometry shownGeometry() const;
    // The row's parts as laid out now.
    std::vector<Item> items() const;
    // The pill's outline as drawn now, in widget coordinates.
    QPainterPath shownOutline() const;
    // What screen readers find on the strip: its texts and its controls.
    const std::vector<ui::AccessibleElement>& accessibleElements() const { return overlay_.elements(); }
    // Whether a repaint timer runs.
    bool isAnimating() const { return frames_.isActive(); }
    int paintCount() const { return paintCount_; }

    QSize sizeHint() const override;

signals:
    // The drawn outline moved (every frame of a size change, and once when it settles).
    void outlineChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void timerEvent(QTimerEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void showEvent(QShowEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    struct Layout;
    // The control a press went to, known by what it is: the row is laid out afresh on every change.
    struct Press {
        NotchRow::Control control;
        std::optional<QString> device;
        std::optional<QString> pill;
        QPointF at;
        bool is(const Item& item) const;
    };
    // The item drawn on any part of the device pixels the pointer may be on when told it is at `p`.
    std::optional<std::size_t> itemAt(const std::vector<Item>& list, QPointF p) const;
    std::optional<Item> itemPressedAt(QPointF p) const;
    double now() const;
    NotchRow::Inputs rowInputs() const;
    // The row laid out in the pill as drawn now, or in the given one.
    Layout layout() const;
    Layout layout(const NotchGeometry& g) const;
    // The steps of the layout: one control of the row, the top row, the notice line and the open area.
    Item rowItem(NotchRow::Control c, const NotchTextWidths& widths) const;
    void placeRow(Layout& l, const NotchRow::Inputs& in, const NotchTextWidths& widths,
                  const std::vector<NotchRow::Control>& left, const std::vector<NotchRow::Control>& right) const;
    void placeLine(Layout& l, const NotchRow::Inputs& in) const;
    void placeMicrophoneList(Layout& l, qreal areaTop) const;
    void placePills(Layout& l, const NotchTextWidths& widths, qreal areaTop) const;
    void paintPill(QPainter& p, const NotchPill& pill) const;
    void paintEffects(QPainter& p, const NotchGeometry& g, double t);
    void paintLitEdge(QPainter& p, const NotchPill& pill, double t);
    void paintRow(QPainter& p, const Layout& l, double t) const;
    void paintItem(QPainter& p, const Item& item, double t) const;
    // The parts of the row that draw more than a disc.
    void paintMeter(QPainter& p, const QRectF& r, double t) const;
    void paintMicrophoneRow(QPainter& p, const Item& item) const;
    void paintTranslationChip(QPainter& p, const QRectF& r) const;
    void paintChoicePill(QPainter& p, const Item& item) const;
    void paintToneChip(QPainter& p, const QRectF& r) const;
    void paintAddLanguage(QPainter& p, const QRectF& r) const;
    void paintLine(QPainter& p, const Layout& l, double t) const;
    void updateFrames();
    QPainterPath outline(const QPainterPath& path, const NotchPill& pill, qreal width);
    bool needsFrames() const;
    void updateAccessible();
    void noteOutline();

    const ui::TextMeasurer& measurer_;
    std::shared_ptr<NotchVoice> voice_;
    NotchPillStripValues v_;
    std::function<double()> now_;
    bool reduceMotion_ = false;
    std::optional<bool> forcedReduceMotion_;
    bool recording_ = false;

    // Transitions, in frame time.
    NotchGeometry from_, to_;
    double geometrySince_ = -1e9;
    double stateSince_ = -1e9;
    double liveSince_ = -1e9;
    bool liveShown_ = false;
    double areaSince_ = -1e9;
    QString areaIdentity_;
    std::optional<QString> hoveredMic_;
    std::optional<std::size_t> hovered_;
    std::optional<Press> pressed_;
    QBasicTimer frames_;
    int paintCount_ = 0;
    qreal micScroll_ = 0;
    std::map<std::tuple<qreal, qreal, qreal, qreal, qreal, qreal>, QPainterPath> outlines_;
    std::optional<NotchPill> lastOutline_;
    QSize lastOutlineSize_;
    ui::AccessibleOverlay overlay_{*this};
};

}  // namespace orvelle::notch
