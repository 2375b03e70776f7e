/*
 * Builds the account deletion and uninstall survey from its model, one step on screen at a time.
 * Clicks and typing go to the model, and its changed signal comes back to either rebuild the
 * sheet, when the step moved, or refresh the existing widgets, when it did not. A rebuild creates
 * header, content and footer anew and ends in a refresh, which fills in what depends on the
 * answer. The member pointers to rows, editor, placeholder and primary button therefore belong to
 * the current step only.
 */
#include "settings/DeleteAccountSheet.h"

#include "ui/FocusRing.h"
#include "ui/Drawing.h"
#include "ui/AccessibleSelection.h"
#include "ui/Font.h"
#include "ui/TabStops.h"
#include "ui/TextButton.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace orvelle::settings {

namespace {

// Scales the alpha the colour already has instead of replacing it: 0.4 turns an opaque colour into
// alpha 0.4, and one at 0.5 into 0.2.
QColor faded(QColor c, qreal opacity) {
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

// One reason: the radio mark and the label; the whole row takes clicks.
class ReasonRow final : public ui::InteractiveButton {
public:
    ReasonRow(QString text, QWidget* parent)
        : ui::InteractiveButton(ui::InteractiveStyle{ui::InteractiveStyle::Hover::own, 8, {}}, parent),
          block_(std::move(text), ui::Font::system(13)) {
        setAccessibleName(block_.text());
        // Screen readers read the pick as the row's selected state; the model decides it (see setPicked).
        ui::AccessibleSelection::set(*this, false);
    }
    // Keeps the flag read by paintLabel, the state told to screen readers and the picture on
    // screen in step. Setting picked_ alone would leave the other two stale.
    void setPicked(bool picked) {
        picked_ = picked;
        ui::AccessibleSelection::set(*this, picked);
        update();
    }
    bool picked() const { return picked_; }

protected:
    QSize labelSizeHint() const override {
        // Mark, gap of 10 and text side by side, rounded up so nothing is clipped: text 100 wide
        // gives 128.7, so 129. The huge width passed to sizeForWidth asks for the height without
        // wrapping; the taller of mark and text gets 12 more.
        return QSize(qCeil(markSide + 10 + block_.idealWidth()), qCeil(qMax(markSide, block_.sizeForWidth(1e6).height()) + 12));
    }
    void paintLabel(QPainter& p, const QRectF& rect, const LabelLook&) override {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF mark(rect.left(), rect.center().y() - markSide / 2, markSide, markSide);
        // The pen is centred on the outline, so the ring is inset to keep its stroke inside the
        // mark. The 18.7 mark leaves a ring 15.7 across, and the picked dot gets a radius of 0.28
        // times that, about 4.4.
        const QRectF ring = mark.adjusted(1.5, 1.5, -1.5, -1.5);
        const QColor colour = picked_ ? DeleteAccountSheet::ink : faded(DeleteAccountSheet::grey, 0.5);
        p.setPen(QPen(colour, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(ring);
        if (picked_) {
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            const qreal r = ring.width() * 0.28;
            p.drawEllipse(ring.center(), r, r);
        }
        const QSizeF size = block_.sizeForWidth(rect.width());
        block_.paint(p, QPointF(mark.right() + 10, rect.center().y() - size.height() / 2), rect.width(),
                     DeleteAccountSheet::ink);
    }

private:
    static constexpr qreal markSide = 18.7;  // the mark at 17 points
    ui::TextBlock block_;
    bool picked_ = false;
};

// The label has an icon and no text, so the accessible name is what tells a screen reader which
// button this is. The fixed size makes the plate square.
ui::TextButton* iconButton(const QString& symbol, const QString& name, QWidget* parent) {
    ui::TextButton::Label label;
    label.icon = symbol;
    label.iconSize = QSizeF(11, 11);
    label.color = DeleteAccountSheet::grey;
    label.fill = ui::Theme::fillSubtle;
    label.plateRadius = 8;
    label.height = 27;
    label.sidePadding = 8;
    label.spacing = 0;
    auto* b = new ui::TextButton(label, ui::InteractiveStyle{ui::InteractiveStyle::Hover::pale, 8, {}}, parent);
    b->setFixedSize(27, 27);
    b->setAccessibleName(name);
    return b;
}

}  // namespace

// The model is held by reference and must outlive the sheet. builtStep_ records which step the
// widgets were made for; comparing it with the model's step tells a move to another step from a
// change within one, which must not replace the editor while someone types in it.
DeleteAccountSheet::DeleteAccountSheet(settingsmodels::DeleteAccountSheetModel& model, QWidget* parent)
    : QWidget(parent), model_(model), layout_(new QVBoxLayout(this)), builtStep_(model.step()) {
    setFixedWidth(sheetWidth);
    layout_->setContentsMargins(24, 24, 24, 24);
    layout_->setSpacing(0);
    connect(&model_, &settingsmodels::DeleteAccountSheetModel::changed, this, [this] {
        if (model_.step() != builtStep_) rebuild();
        else refresh();
    });
    rebuild();
}

// Order matters: the keyboard is checked before the old controls are hidden, the old pointers are
// dropped before new parts are made, and refresh runs once the footer has created primary_.
void DeleteAccountSheet::rebuild() {
    builtStep_ = model_.step();
    // The controls that had the keyboard go with the old step: it moves on to the new step's first one.
    const bool hadKeyboard = ui::holdsKeyboard(this);
    while (QLayoutItem* item = layout_->takeAt(0)) {
        // Hidden at once; deleted later, as the click that led here may come from one of them.
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        // takeAt hands over the layout item but not the widget inside it, so the item is freed
        // here and the widget by deleteLater.
        delete item;
    }
    // refresh walks rows_ and placeholder_, so entries kept from the old step would point at
    // widgets about to be deleted. primary_ needs no reset, since footer() replaces it each time.
    rows_.clear();
    editor_ = nullptr;
    placeholder_ = nullptr;
    // Shown at once (a layout would show them on the next turn), so the keyboard can go to them now.
    for (QWidget* part : {header(), content(), footer()}) {
        layout_->addWidget(part);
        part->show();
    }
    refresh();
    // A screen reader meets each step as the dialog its title names.
    setAccessibleName(model_.title());
    // The follow-up step takes the keyboard even if the sheet did not hold it; the other steps
    // only pass it on.
    if (hadKeyboard || editor_) ui::focusFirstControl(this);
    // Steps differ in height, so the sheet is resized to its new size hint.
    adjustSize();
}

QWidget* DeleteAccountSheet::header() {
    auto* w = new QWidget(this);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 6);
    row->setSpacing(10);
    if (model_.showsBack()) {
        auto* back = iconButton(QStringLiteral("chevron.left"), QStringLiteral("Back"), w);
        connect(back, &QAbstractButton::clicked, &model_, &settingsmodels::DeleteAccountSheetModel::back);
        row->addWidget(back, 0, Qt::AlignTop);
    }
    auto* title = new ui::TextLabel(ui::TextBlock(model_.title(), ui::Font::system(18, QFont::Bold)), ink, w);
    title->setMinimumHeight(27);
    // The title takes the spare width, which keeps the close button at the right edge and Back at
    // the left.
    row->addWidget(title, 1, Qt::AlignTop);
    row->addSpacing(8);
    if (model_.showsClose()) {
        auto* close = iconButton(QStringLiteral("xmark"), QStringLiteral("Close"), w);
        connect(close, &QAbstractButton::clicked, &model_, &settingsmodels::DeleteAccountSheetModel::close);
        row->addWidget(close, 0, Qt::AlignTop);
    }
    return w;
}

QWidget* DeleteAccountSheet::content() {
    auto* w = new QWidget(this);
    auto* box = new QVBoxLayout(w);
    box->setSpacing(2);
    switch (model_.step()) {
    case settingsmodels::DeleteAccountSheetModel::Step::confirm:
        box->setContentsMargins(0, 0, 0, 22);
        box->addWidget(new ui::TextLabel(
            ui::TextBlock(QStringLiteral("This will delete your account, dictionary, history, writing style and connected "
                                        "tools, on this computer and on our servers. It can\u2019t be undone."),
                         ui::Font::system(13), 2),
            grey, w));
        break;
    case settingsmodels::DeleteAccountSheetModel::Step::reason:
        box->setContentsMargins(0, 8, 0, 20);
        w->setAccessibleName(QStringLiteral("Reason for deleting"));
        for (services::DeletionReason reason : model_.reasons()) {
            auto* r = new ReasonRow(label(reason), w);
            // The row does not mark itself. The pick goes to the model, and the mark follows in
            // refresh() from what the model then holds.
            connect(r, &QAbstractButton::clicked, &model_, [this, reason] { model_.pick(reason); });
            // Stored as a string so that refresh() can match the row to the model's pick through
            // the same toString.
            r->setProperty("reason", toString(reason));
            rows_.append(r);
            box->addWidget(r, 0, Qt::AlignLeft);
        }
        break;
    case settingsmodels::DeleteAccountSheetModel::Step::followUp: {
        box->setContentsMargins(0, 10, 0, 20);
        auto* area = new QWidget(w);
        area->setFixedHeight(110);
        // The name limits the style rule below to this widget. Without a selector the background
        // and rounded corners would also apply to the children.
        area->setObjectName("followUpArea");
        area->setAttribute(Qt::WA_StyledBackground);
        area->setStyleSheet(QStringLiteral("#followUpArea { background: %1; border-radius: 12px; }").arg(ui::Theme::fillField.name()));
        // Made before the editor, so it lies beneath it and shows through the editor's transparent
        // background. It stands outside the layout and is placed by hand.
        placeholder_ = new ui::TextLabel(ui::TextBlock(QStringLiteral("Write here"), ui::Font::system(13)),
                                        ui::Theme::muted, area);
        placeholder_->move(13, 11);
        placeholder_->resize(placeholder_->sizeHint());
        editor_ = new QPlainTextEdit(area);
        editor_->setFont(ui::Font::system(13));
        editor_->setFrameShape(QFrame::NoFrame);
        editor_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; }").arg(ui::Theme::inkStrong.name()));
        editor_->viewport()->setAutoFillBackground(false);
        editor_->setAccessibleName(model_.title());
        // A box in a form: Tab and Shift+Tab go on to the next control, not into the text.
        editor_->setTabChangesFocus(true);
        // The follow-up step comes up ready for typing.
        ui::startKeyboardOn(editor_);
        // Set before textChanged is connected, so bringing back an answer kept by the model is not
        // reported to it as a new edit.
        editor_->setPlainText(model_.detail());
        editor_->document()->setDocumentMargin(4);
        auto* inner = new QVBoxLayout(area);
        inner->setContentsMargins(8, 3, 8, 3);
        inner->addWidget(editor_);
        ui::FocusRing::drawOver(area, editor_, 12);
        connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
            model_.setDetail(editor_->toPlainText());
            if (editor_->toPlainText() != model_.detail()) {
                // Over the limit: the editor shows what the answer keeps.
                const QSignalBlocker block(editor_);
                // The blocker keeps this from calling the handler again. Replacing the text also
                // puts the cursor at the start, so it is moved to the end, where typing can go on.
                editor_->setPlainText(model_.detail());
                editor_->moveCursor(QTextCursor::End);
            }
        });
        box->addWidget(area);
        break;
    }
    }
    return w;
}

QWidget* DeleteAccountSheet::footer() {
    auto* w = new QWidget(this);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addStretch(1);
    if (model_.showsCancel()) {
        ui::TextButton::Label label;
        label.text = QStringLiteral("Cancel");
        label.font = ui::Font::system(14);
        label.color = ink;
        label.fill = Qt::white;
        label.stroke = line;
        label.plateRadius = 12;
        label.sidePadding = 24;
        label.height = 44;
        auto* cancel = new ui::TextButton(label, ui::InteractiveStyle{ui::InteractiveStyle::Hover::surface, 8, {}}, w);
        connect(cancel, &QAbstractButton::clicked, &model_, &settingsmodels::DeleteAccountSheetModel::close);
        row->addWidget(cancel);
    }
    // Created with an empty label: its text, colours and enabled state all come from refresh(),
    // which has to run after this.
    primary_ = new ui::TextButton({}, ui::InteractiveStyle{ui::InteractiveStyle::Hover::fill, 8, {}}, w);
    connect(primary_, &QAbstractButton::clicked, &model_, &settingsmodels::DeleteAccountSheetModel::advance);
    row->addWidget(primary_);
    return w;
}

// Brings the existing widgets in line with the model without creating or deleting any, so the
// keyboard and the editor's cursor stay where they are.
void DeleteAccountSheet::refresh() {
    for (QWidget* r : rows_) {
        // rows_ holds plain QWidget pointers because ReasonRow is local to this file. The cast
        // relies on content() appending nothing but ReasonRow.
        auto* row = static_cast<ReasonRow*>(r);
        // With nothing picked the first test fails and the row is unmarked, without reading the
        // empty optional.
        const bool picked = model_.picked() && toString(*model_.picked()) == row->property("reason").toString();
        row->setPicked(picked);
    }
    // Null on the steps without a text box.
    if (placeholder_) placeholder_->setVisible(model_.detail().isEmpty());
    const bool disabled = model_.isPrimaryDisabled();
    const qreal opacity = disabled ? 0.4 : 1.0;
    ui::TextButton::Label label;
    label.text = model_.primaryTitle();
    label.font = ui::Font::system(14);
    label.color = faded(Qt::white, opacity);
    label.fill = faded(model_.purpose() == settingsmodels::DeleteAccountSheetModel::Purpose::uninstall ? ink : destructive, opacity);
    label.plateRadius = 12;
    label.sidePadding = 28;
    label.height = 44;
    primary_->setLabel(label);
    primary_->setEnabled(!disabled);
}

QSize DeleteAccountSheet::sizeHint() const { return QSize(sheetWidth, heightForWidth(sheetWidth)); }

void DeleteAccountSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}

void DeleteAccountSheet::keyPressEvent(QKeyEvent* event) {
    // Escape closes only where the model offers Cancel. Otherwise the key goes to the base class,
    // which ignores it and lets it travel on to the parent.
    if (event->key() == Qt::Key_Escape && model_.showsCancel()) return model_.close();
    QWidget::keyPressEvent(event);
}

}  // namespace orvelle::settings
