/*
 * Builds the sheet once and then keeps it in step with its model. Every change signal leads to a
 * refresh, which asks the rules for a readout of the recorder and the current shortcut, then
 * rebuilds the cap row and updates the caption, the legend and the Save button. Clicks go the
 * other way, straight to the model, and the sheet doesn't close itself. Showing and hiding the
 * sheet tell the model when it appears and goes, so the view keeps no recording state of its own.
 */
#include "input/shortcut/ShortcutPicker.h"

#include "input/shortcut/ShortcutKeys.h"
#include "input/shortcut/ShortcutPickerRules.h"
#include "ui/Drawing.h"
#include "ui/Font.h"
#include "ui/SymbolButton.h"
#include "ui/TextButton.h"
#include "ui/Theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace orvelle::input {

namespace {

// Returned without a parent; adding it to a layout that belongs to a widget gives it an owner.
QLabel* label(const QString& text, qreal size, QFont::Weight weight, QColor color, bool wrap = false) {
    auto* l = new QLabel(text);
    l->setFont(ui::Font::system(size, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    l->setWordWrap(wrap);
    return l;
}

// The rounded grey panel that holds the recording area and the legend.
class Panel : public QWidget {
public:
    using QWidget::QWidget;
    // Not owned through this pointer. It must be a direct child of the panel, because its geometry
    // is used in the panel's own coordinates when painting.
    QWidget* area = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = ui::Drawing::continuousRect(rect(), 12);
        p.fillPath(shape, ui::Theme::fillSubtle);
        if (area) {
            // The recording area is a plain rectangle that touches the panel's top and sides, so
            // without the clip its card color would cover the rounded corners.
            p.setClipPath(shape);
            p.fillRect(area->geometry(), ui::Theme::fillCard);
        }
    }
};

// Keeps the readout's order and leaves every cap unlit, since lighting is shown in the legend. The
// height must match the one given to the row, whose gaps are worked out from it.
std::vector<KeycapLook> readoutLooks(const ShortcutPickerRules::Readout& readout, qreal height) {
    using Kind = ShortcutRecorder::Pressed::Kind;
    std::vector<KeycapLook> caps;
    for (const auto& p : readout.keys) {
        switch (p.kind) {
        case Kind::key: caps.push_back(KeycapLook::of(p.key, false, height)); break;
        case Kind::shift: caps.push_back(KeycapLook::plain(QStringLiteral("shift"), height)); break;
        case Kind::other: caps.push_back(KeycapLook::plain(p.label, height)); break;
        }
    }
    return caps;
}
}  // namespace

// The height can be used before the base class is built because it is a static constant.
LegendKey::LegendKey(ShortcutModifierKey key, QWidget* parent)
    : Keycap(KeycapLook::plain(ShortcutKeyInfo::name(key), height), parent) {}

QFont LegendKey::font() { return ui::Font::system(14); }

// Measures with the same font that paintContent draws with. Change one without the other and a
// long name may no longer fit its cap.
qreal LegendKey::labelWidth() const { return QFontMetricsF(font()).horizontalAdvance(look().label); }

void LegendKey::paintContent(QPainter& p, const QRectF& cap) {
    p.setPen(KeycapLook::labelColor);
    p.setFont(font());
    p.drawText(cap, Qt::AlignCenter | Qt::TextSingleLine, look().label);
}

// Keeps a reference to the model, which must outlive the sheet: button clicks and hide events
// still call into it. The widgets are created without parents and get theirs as the layouts are
// attached.
ShortcutPicker::ShortcutPicker(ShortcutPickerModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setFixedWidth(sheetWidth);
    setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(margin, margin, margin, margin);
    outer->setSpacing(0);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    QLabel* heading = label(title(), 20, QFont::DemiBold, ui::Theme::ink);
    // QLabel hands out its font as a constant reference, so the spacing is set on a copy and
    // written back.
    QFont tf = heading->font();
    tf.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
    heading->setFont(tf);
    titles->addWidget(heading);
    titles->addWidget(label(QStringLiteral("Hold to dictate, or press twice for hands-free."), 13.5, QFont::Normal,
                            ShortcutPickerRules::grey, true));
    header->addLayout(titles, 1);
    auto* close = new ui::SymbolButton({QStringLiteral("xmark"), 12, QFont::Medium, ShortcutPickerRules::grey, QSizeF(24, 24)},
                                      ui::InteractiveStyle{ui::InteractiveStyle::Hover::ground, 12, {}}, QStringLiteral("Close"));
    connect(close, &QAbstractButton::clicked, this, [this] { model_.cancel(); });
    header->addWidget(close, 0, Qt::AlignTop);
    outer->addLayout(header);
    outer->addSpacing(26);

    // The recorder panel: the recording area above the legend.
    auto* panel = new Panel;
    auto* panelLayout = new QVBoxLayout(panel);
    // No margin at the top or sides, so the recording area reaches the panel's edges; the 16 at
    // the bottom is space under the legend.
    panelLayout->setContentsMargins(0, 0, 0, 16);
    panelLayout->setSpacing(16);
    area_ = new QWidget;
    area_->setMinimumHeight(76);
    area_->setAccessibleName(QStringLiteral("Recorded keys"));
    areaLayout_ = new QVBoxLayout(area_);
    areaLayout_->setContentsMargins(20, 14, 20, 14);
    areaLayout_->setSpacing(10);
    caption_ = label(QString(), 13, QFont::Medium, ShortcutPickerRules::grey);
    // Without a caption the line keeps its height, hidden, so a screen reader does not read a stand-in.
    QSizePolicy keep = caption_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    caption_->setSizePolicy(keep);
    areaLayout_->addWidget(caption_);
    // Tells the panel's paint code which rectangle to fill with the card color.
    panel->area = area_;
    panelLayout->addWidget(area_);

    auto* legendRow = new QHBoxLayout;
    legendRow->setSpacing(10);
    legendRow->setContentsMargins(0, 3, 0, 6);
    legendRow->addStretch();
    for (std::size_t i = 0; i < 4; ++i) {
        // Slot i holds key allCases[i]. The refresh lights caps by the same index, so the two
        // orders must stay equal.
        legend_[i] = new LegendKey(ShortcutKeyInfo::allCases[i]);
        legendRow->addWidget(legend_[i]);
    }
    legendRow->addStretch();
    auto* legend = new QWidget;
    // Describes the legend as a whole for assistive technology.
    legend->setAccessibleName(ShortcutPickerRules::legendDescription());
    auto* legendLayout = new QVBoxLayout(legend);
    legendLayout->setContentsMargins(0, 0, 0, 0);
    legendLayout->setSpacing(0);
    legendLayout->addLayout(legendRow);
    legendLayout->addSpacing(14);
    QLabel* hint = label(ShortcutPickerRules::legendHint(), 13, QFont::Normal, ShortcutPickerRules::grey);
    QLabel* letters = label(QStringLiteral("Please don't choose letters or numbers."), 12.5, QFont::Normal, ui::Theme::inkTertiary);
    hint->setAlignment(Qt::AlignHCenter);
    letters->setAlignment(Qt::AlignHCenter);
    legendLayout->addWidget(hint);
    legendLayout->addSpacing(4);
    legendLayout->addWidget(letters);
    panelLayout->addWidget(legend);
    outer->addWidget(panel);
    outer->addSpacing(28);

    // Buttons.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch();
    ui::TextButton::Label cancelLabel;
    cancelLabel.text = QStringLiteral("Cancel");
    cancelLabel.font = ui::Font::system(15, QFont::DemiBold);
    cancelLabel.color = ui::Theme::fillDark;
    cancelLabel.stroke = ui::Theme::lineCancel;
    cancelLabel.plateRadius = 12;
    cancelLabel.sidePadding = 24;
    cancelLabel.height = 48;
    auto* cancel = new ui::TextButton(cancelLabel, ui::InteractiveStyle{ui::InteractiveStyle::Hover::surface, 8, {}});
    connect(cancel, &QAbstractButton::clicked, this, [this] { model_.cancel(); });
    // Starts from the Cancel label so that font, corner radius and the height of 48 stay the same
    // on both buttons; only what differs is overwritten.
    ui::TextButton::Label saveLabel = cancelLabel;
    saveLabel.text = QStringLiteral("Save");
    saveLabel.color = Qt::white;
    saveLabel.fill = ui::Theme::fillDark;
    saveLabel.stroke = Qt::transparent;
    saveLabel.sidePadding = 28;
    save_ = new ui::TextButton(saveLabel, ui::InteractiveStyle{ui::InteractiveStyle::Hover::fill, 8, {}});
    connect(save_, &QAbstractButton::clicked, this, [this] { model_.save(); });
    buttons->addWidget(cancel);
    buttons->addWidget(save_);
    outer->addLayout(buttons);

    connect(&model_, &ShortcutPickerModel::changed, this, &ShortcutPicker::refresh);
    // Comes last because it uses the area layout, the caption, the legend and the Save button, all
    // of which must exist by now. It also fills in the first state, as no change signal has
    // arrived yet.
    refresh();
}

// Replaces the cap row on each call, so a pointer from readoutRow is valid only until the next
// change.
void ShortcutPicker::refresh() {
    const auto readout = ShortcutPickerRules::readout(model_.recorder(), model_.current());
    // The row takes 34-point caps when they fit the area's width, else 26-point ones.
    const int available = sheetWidth - 2 * margin - 40;
    // Deleting a widget also takes it out of its layout. On the first call the pointer is null and
    // this does nothing.
    delete row_;
    // Built at full size first, because only the finished row can tell its natural width. If that
    // is too wide, the row is built again, since caps and gaps are fixed at construction.
    row_ = new KeycapRow(readoutLooks(readout, 34), 34, true);
    if (ShortcutPickerRules::keycapHeight(row_->sizeHint().width(), available) < 34) {
        delete row_;
        row_ = new KeycapRow(readoutLooks(readout, 26), 26, true);
    }
    // Index 0 keeps the new row above the caption, which stays in the layout.
    areaLayout_->insertWidget(0, row_);
    // Without a caption the line keeps its height: a hidden stand-in holds it.
    QPalette pal = caption_->palette();
    pal.setColor(QPalette::WindowText, readout.captionColor);
    caption_->setPalette(pal);
    caption_->setText(readout.caption.value_or(QStringLiteral("Please don't choose letters or numbers.")));
    caption_->setVisible(readout.caption.has_value());

    const auto lit = ShortcutPickerRules::litLegendKeys(readout);
    for (std::size_t i = 0; i < 4; ++i) legend_[i]->setLit(lit.contains(ShortcutKeyInfo::allCases[i]));

    const bool enabled = model_.canSave();
    ui::TextButton::Label l = save_->label();
    // The fill is switched together with the enabled state, so a Save button that can't be pressed
    // also looks muted.
    l.fill = enabled ? ui::Theme::fillDark : ui::Theme::muted;
    save_->setLabel(l);
    save_->setEnabled(enabled);
}

void ShortcutPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}

// Paired with the hide event: each showing starts a recording and each hiding stops it.
void ShortcutPicker::showEvent(QShowEvent*) { model_.shown(); }
void ShortcutPicker::hideEvent(QHideEvent*) { model_.removed(); }

}  // namespace orvelle::input
