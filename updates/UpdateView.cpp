/*
 * Draws the content of the update window from a look worked out once in the constructor. The
 * constructor turns that look into child widgets stacked in one column and connects the buttons to
 * the callbacks; a button the look does not ask for is not created, and its pointer stays null.
 * Nothing changes the widgets afterwards, so another stage needs another view. The close button
 * lies outside the column and is placed by resizeEvent, while paintEvent draws the rounded card
 * behind the children.
 */
#include "updates/UpdateView.h"

#include "ui/Drawing.h"
#include "ui/Font.h"
#include "ui/SymbolButton.h"
#include "ui/TextButton.h"
#include "ui/Theme.h"
#include "updates/UpdateGlyphs.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

namespace orvelle::updates {
namespace {

// A centred paragraph that wraps onto as many lines as it needs, with extra space between lines.
class CentredText final : public QWidget {
public:
    CentredText(QString text, QFont font, QColor color, qreal lineSpacing, QWidget* parent)
        : QWidget(parent), text_(std::move(text)), font_(std::move(font)), color_(color), spacing_(lineSpacing) {
        // The Fixed vertical policy keeps the layout from stretching or squeezing the text; its
        // height follows from the width through heightForWidth.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Rounded up, so that a fractional height does not cut off the last line.
    int heightForWidth(int w) const override { return int(std::ceil(layoutAt(w, nullptr))); }
    // 72 is the space beside the detail text: the column's margin of 28 and the detail box's 8, on
    // both sides. That leaves 348 of 420.
    QSize sizeHint() const override { return {UpdateViewLook::width - 72, heightForWidth(UpdateViewLook::width - 72)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(color_);
        layoutAt(width(), &p);
    }

private:
    // Breaks the text into lines for the given width and returns their total height; with a
    // painter it also draws them. Measuring and painting share this code, so for the same width
    // the reserved height matches what is drawn.
    qreal layoutAt(int width, QPainter* painter) const {
        QTextLayout layout(text_, font_);
        QTextOption option(Qt::AlignHCenter);
        // Breaks inside a word when the word alone is wider than the line, so a long address does
        // not run past the edge.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        // createLine returns an invalid line once the text is used up, which ends the loop.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height() + spacing_;
        }
        layout.endLayout();
        if (painter) layout.draw(painter, QPointF(0, 0));
        // The loop adds spacing after the last line too, so it is taken off again. Three lines of
        // 16 with a spacing of 3 add up to 57 and return 54.
        return layout.lineCount() ? y - spacing_ : 0;
    }
    QString text_;
    QFont font_;
    QColor color_;
    qreal spacing_;
};

// A thin linear bar tinted with the ink colour; indeterminate shows a moving segment (at rest offscreen).
class ProgressLine final : public QWidget {
public:
    ProgressLine(bool determinate, double value, QWidget* parent)
        : QWidget(parent), determinate_(determinate), value_(value) {
        setFixedHeight(6);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // One pixel off the top and the bottom leaves a track 4 high inside the widget's 6.
        const QRectF track = QRectF(rect()).adjusted(0, 1, 0, -1);
        p.fillPath(ui::Drawing::capsule(track), ui::Theme::fillTrack);
        QRectF fill = track;
        // value_ has to lie in 0...1 or the fill would leave the track; UpdateStage::progress()
        // clamps it before it gets here. 0.25 fills a quarter.
        if (determinate_) fill.setWidth(track.width() * value_);
        else fill = QRectF(track.left() + track.width() * 0.3, track.top(), track.width() * 0.3, track.height());
        // At a value of 0 the track is drawn alone.
        if (fill.width() > 0) p.fillPath(ui::Drawing::capsule(fill), UpdateViewLook::ink);
    }

private:
    bool determinate_;
    double value_;
};

class AppIcon final : public QWidget {
public:
    explicit AppIcon(QWidget* parent) : QWidget(parent) { setFixedSize(64, 64); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        UpdateGlyphs::paint(p, QStringLiteral("AppIcon"), rect(), {});
    }
};

}  // namespace

UpdateView::UpdateView(const UpdateStage& stage, bool blocking, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), look_(UpdateViewLook::of(stage, blocking)), callbacks_(std::move(callbacks)) {
    setFixedWidth(UpdateViewLook::width);
    // Without this the area outside the card's rounded corners would be filled with the window
    // background.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 36, 28, 28);
    column->setSpacing(0);
    // If the view is taller than its content, the surplus height goes below the column and not
    // between its parts.
    column->setAlignment(Qt::AlignTop);
    column->addWidget(new AppIcon(this), 0, Qt::AlignHCenter);
    column->addSpacing(20);
    auto* title = new CentredText(look_.title, ui::Font::system(22, QFont::Bold), UpdateViewLook::ink, 0, this);
    // The text is painted and not held by a label, so assistive technology gets it from the
    // accessible name.
    title->setAccessibleName(look_.title);
    column->addWidget(title);
    column->addSpacing(8);
    auto* detail = new CentredText(look_.detail, ui::Font::system(13), UpdateViewLook::detailInk, 3, this);
    detail->setAccessibleName(look_.detail);
    auto* detailBox = new QVBoxLayout;
    detailBox->setContentsMargins(8, 0, 8, 0);
    detailBox->addWidget(detail);
    column->addLayout(detailBox);
    // Here and below, the spacing is added together with the part it belongs to, so a missing part
    // leaves no gap.
    if (look_.bar != UpdateViewLook::Bar::none) {
        column->addSpacing(20);
        column->addWidget(new ProgressLine(look_.bar == UpdateViewLook::Bar::determinate, look_.progress, this));
    }
    if (look_.mainButton) {
        column->addSpacing(24);
        ui::TextButton::Label label;
        label.text = look_.mainButton->title;
        label.font = ui::Font::system(15, QFont::DemiBold);
        label.color = Qt::white;
        label.fill = UpdateViewLook::ink;
        label.plateRadius = 14;
        label.height = 52;
        label.fillsWidth = true;
        main_ = new ui::TextButton(label, ui::InteractiveStyle{ui::InteractiveStyle::Hover::fill, 8, {}}, this);
        // Copied so that the lambda holds the value itself; the constructor's locals are gone by
        // the time of a click.
        const UpdateAction action = look_.mainButton->action;
        connect(main_, &QAbstractButton::clicked, this, [this, action] {
            // Calling an empty std::function throws, so the test lets a caller leave a callback
            // out. The other two buttons do the same.
            if (callbacks_.act) callbacks_.act(action);
        });
        column->addWidget(main_);
    }
    if (look_.versionNote) {
        column->addSpacing(12);
        column->addWidget(new CentredText(*look_.versionNote, ui::Font::system(12), UpdateViewLook::noteInk, 0, this));
    }
    if (look_.second != UpdateViewLook::Second::none) {
        column->addSpacing(10);
        const bool quit = look_.second == UpdateViewLook::Second::quit;
        ui::TextButton::Label label;
        label.text = quit ? QStringLiteral("Quit Orvelle") : QStringLiteral("Later");
        label.font = ui::Font::system(12);
        label.color = UpdateViewLook::detailInk;
        second_ = new ui::TextButton(label, ui::InteractiveStyle{ui::InteractiveStyle::Hover::ghost, 8, QMargins(6, 4, 6, 4)}, this);
        connect(second_, &QAbstractButton::clicked, this, [this, quit] {
            // Later runs the close callback, not act(UpdateAction::later); that action comes from
            // the Done button of the upToDate stage.
            const auto& fn = quit ? callbacks_.quit : callbacks_.close;
            if (fn) fn();
        });
        column->addWidget(second_, 0, Qt::AlignHCenter);
    }
    if (look_.showsClose) {
        ui::SymbolButton::Symbol symbol;
        symbol.name = QStringLiteral("xmark");
        symbol.size = 11;
        symbol.weight = QFont::DemiBold;
        symbol.color = UpdateViewLook::detailInk;
        symbol.frame = QSizeF(27.15, 27.15);
        symbol.circle = UpdateViewLook::closeCircle;
        close_ = new ui::SymbolButton(symbol, ui::InteractiveStyle{ui::InteractiveStyle::Hover::pale, 8, {}},
                                     QStringLiteral("Close"), this);
        connect(close_, &QAbstractButton::clicked, this, [this] {
            if (callbacks_.close) callbacks_.close();
        });
    }
}

// The close button is in no layout, so it is kept 16 from the right and top edges here. Qt
// delivers a resize event before a widget is first shown, so the button has its place by then. At
// a width of 420, a button 28 wide starts at 376.
void UpdateView::resizeEvent(QResizeEvent*) {
    if (close_) {
        const QSize s = close_->sizeHint();
        close_->setGeometry(width() - 16 - s.width(), 16, s.width(), s.height());
        // Keeps the button above its siblings, so that none of them takes its clicks.
        close_->raise();
    }
}

void UpdateView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Built on each paint from the current height, so the bottom colour lands on the lower edge
    // however tall the text makes the view.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, UpdateViewLook::groundTop);
    gradient.setColorAt(1, UpdateViewLook::groundBottom);
    p.fillPath(ui::Drawing::continuousRect(rect(), 24), gradient);
}

}  // namespace orvelle::updates
