/*
 * Shows a list of languages as filterable rows and the chosen ones as chips above a search field,
 * and sends each click on either back to the list as a toggle. The click handlers change no
 * visuals themselves: marks and chips are redrawn in refresh(), which runs when the change signal
 * given to the constructor fires. Typing rebuilds the rows from the stored order, while that order
 * is taken afresh only in resetOrder(), so rows don't jump about as languages are picked. Rows and
 * remove buttons are replaced on rebuild, so both rebuilds also renew the tab order.
 */
#include "settings/SpokenLanguagesPicker.h"

#include "settingsmodels/LanguagePickerRules.h"
#include "ui/AccessibleSelection.h"
#include "ui/FocusRing.h"
#include "ui/Drawing.h"
#include "ui/PageScroll.h"
#include "ui/FlowLayout.h"
#include "ui/Glyphs.h"
#include "ui/Font.h"
#include "ui/InteractiveButton.h"
#include "ui/TextLabel.h"
#include "ui/TabStops.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace orvelle::settings {

namespace rules = settingsmodels::LanguagePickerRules;

namespace {


// One language row: name, native name, and the mark; 44 high.
class LanguageRow final : public ui::InteractiveButton {
public:
    LanguageRow(settingsmodels::SpokenLanguage entry, QWidget* parent)
        : ui::InteractiveButton(ui::InteractiveStyle{ui::InteractiveStyle::Hover::ground, 0, {}}, parent),
          entry_(std::move(entry)) {
        setAccessibleName(entry_.name);
    }
    const settingsmodels::SpokenLanguage& entry() const { return entry_; }
    // Disabling the row stops clicks and keyboard focus as well as greying it. The accessible
    // description and selection are set here too, so they stay in step with the painted mark.
    void setState(rules::RowState state) {
        state_ = state;
        setEnabled(state.enabled);
        setAccessibleDescription(state.picked ? QStringLiteral("Picked") : QStringLiteral("Not picked"));
        ui::AccessibleSelection::set(*this, state.picked);
        update();
    }

protected:
    QSize labelSizeHint() const override { return {200, 44}; }
    void paintLabel(QPainter& p, const QRectF& r, const LabelLook&) override {
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = state_.enabled;
        qreal x = r.left() + 16;
        const QFont nameFont = ui::Font::system(14);
        p.setFont(nameFont);
        p.setPen(on ? ui::Theme::ink : ui::Theme::inkOff);
        const qreal nameWidth = QFontMetricsF(nameFont).horizontalAdvance(entry_.name);
        p.drawText(QRectF(x, r.top(), nameWidth + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, entry_.name);
        x += nameWidth + 8;
        // The mark is placed before the native name is drawn because its left edge limits that
        // text. In a row 300 wide starting at 0, the mark starts at 266 and the native name is
        // elided to end by 258.
        const QRectF mark(r.right() - 16 - 18, r.center().y() - 9, 18, 18);
        if (entry_.native) {
            p.setFont(ui::Font::system(13));
            p.setPen(on ? ui::Theme::inkTertiary : ui::Theme::lineStrong);
            const QString elided = QFontMetricsF(p.font()).elidedText(*entry_.native, Qt::ElideRight, mark.left() - 8 - x);
            p.drawText(QRectF(x, r.top(), mark.left() - 8 - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft, elided);
        }
        // The 18 box shrinks to a 15 circle, which leaves room for the 1.4 outline inside it.
        const QRectF circle = mark.adjusted(1.5, 1.5, -1.5, -1.5);
        if (state_.picked) {
            p.setPen(Qt::NoPen);
            p.setBrush(ui::Theme::inkStrong);
            p.drawEllipse(circle);
            ui::Glyphs::paint(p, QStringLiteral("checkmark"), circle.adjusted(4, 4, -4, -4), Qt::white, QFont::Bold);
        } else {
            p.setPen(QPen(on ? ui::Theme::lineStrong : ui::Theme::lineOff, 1.4));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(circle);
        }
        p.setPen(QPen(ui::Theme::lineFaint, 1));
        // Half a pixel up from the edge centres the 1 pixel pen on the row's last pixel line.
        p.drawLine(QPointF(r.left(), r.bottom() - 0.5), QPointF(r.right(), r.bottom() - 0.5));
    }

private:
    settingsmodels::SpokenLanguage entry_;
    rules::RowState state_;
};

// A chosen language: the name on a white capsule, with a remove button while another stays.
class LanguageChip final : public QWidget {
public:
    LanguageChip(const settingsmodels::SpokenLanguage& entry, bool removable, std::function<void()> remove, QWidget* parent)
        : QWidget(parent), name_(entry.name) {
        setAccessibleName(name_);
        const QFontMetricsF m(ui::Font::system(14));
        // A name 50 wide gives 74 without a button and 94 with one: the button adds a gap of 6 and
        // a 14 glyph. The size is fixed here, so a change of name or removability needs a new
        // chip.
        const qreal w = 12 + m.horizontalAdvance(name_) + (removable ? 6 + 14 : 0) + 12;
        setFixedSize(qCeil(w), qCeil(m.height() + 16));
        if (removable) {
            auto* b = new RemoveButton(this);
            b->setAccessibleName(QStringLiteral("Remove ") + name_);
            // The button is 2 larger than its 14 label on each side, so it is shifted by 2 to keep
            // the glyph 12 from the chip's edge. In a chip 94 wide it starts at 66 and its glyph
            // covers 68 to 82.
            b->setGeometry(width() - 12 - 14 - 2, (height() - 14) / 2 - 2, 18, 18);
            connect(b, &QAbstractButton::clicked, this, [remove = std::move(remove)] { remove(); });
            remove_ = b;
        }
    }
    // Null while this is the only language left.
    QWidget* removeButton() const { return remove_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        p.fillPath(ui::Drawing::capsule(r), Qt::white);
        p.setPen(QPen(ui::Theme::lineControl, 1));
        p.drawPath(ui::Drawing::capsule(ui::Drawing::strokeInset(r, 1)));
        p.setFont(ui::Font::system(14));
        p.setPen(ui::Theme::inkStrong);
        p.drawText(QRectF(12, 0, r.width(), r.height()), Qt::AlignVCenter | Qt::AlignLeft, name_);
    }

private:
    class RemoveButton final : public ui::InteractiveButton {
    public:
        explicit RemoveButton(QWidget* parent)
            : ui::InteractiveButton(ui::InteractiveStyle{ui::InteractiveStyle::Hover::ground, 4, QMargins(2, 2, 2, 2)}, parent) {}

    protected:
        QSize labelSizeHint() const override { return {14, 14}; }
        void paintLabel(QPainter& p, const QRectF& r, const LabelLook&) override {
            const QRectF box(r.center() - QPointF(5, 5), QSizeF(10, 10));
            ui::Glyphs::paint(p, QStringLiteral("xmark"), box, ui::Theme::inkTertiary, QFont::DemiBold);
        }
    };
    QString name_;
    // Stays null when the chip was built as not removable.
    QWidget* remove_ = nullptr;
};

// The magnifying glass at the search field's leading edge.
class SearchGlass final : public QWidget {
public:
    // Mouse events pass through to the search field beneath, so a click on the glass still lands
    // in the field.
    explicit SearchGlass(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ui::Theme::inkTertiary, 1.5, Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(QRectF(1, 1, 8, 8));
        p.drawLine(QPointF(8, 8), QPointF(11.5, 11.5));
    }
};

}  // namespace

// The list is held by reference and must outlive the picker. The change signal is a string for
// Qt's string-based connect, so it has to come from the SIGNAL macro. With a null changes object
// nothing calls refresh() from here, and marks and chips catch up only at the next resetOrder().
SpokenLanguagesPicker::SpokenLanguagesPicker(settingsmodels::LanguageList& list, QObject* changes, const char* changeSignal,
                                                   int listHeight, QWidget* parent)
    : QWidget(parent), list_(list) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    chips_ = new QWidget(this);
    // The layout installs itself on chips_, and rebuildChips() fetches it back through
    // chips_->layout().
    new ui::FlowLayout(8, chips_);
    column->addWidget(chips_);
    hint_ = new QWidget(this);
    auto* hintBox = new QVBoxLayout(hint_);
    hintBox->setContentsMargins(0, 12, 0, 0);
    column->addWidget(hint_);
    column->addSpacing(20);
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(QStringLiteral("Search languages\u2026"));
    // The placeholder goes once something is typed; the name stays.
    search_->setAccessibleName(searchAccessibleName);
    // The sheet opens ready to filter: typing goes straight into the search.
    ui::startKeyboardOn(search_);
    search_->setFont(ui::Font::system(13));
    // The height is measured from the font, so the font must be set first; the glass is centred
    // from this height further down.
    search_->setFixedHeight(qCeil(QFontMetricsF(search_->font()).height() + 16));
    // Border 1, padding 11 and this margin of 20 start the text at about 32, clear of the glass,
    // which ends at 25.
    search_->setTextMargins(20, 0, 0, 0);
    search_->setStyleSheet(QStringLiteral("QLineEdit { background: white; color: %1; border: 1px solid %2; "
                                          "border-radius: 8px; padding: 0 11px; }")
                               .arg(ui::Theme::ink.name(), ui::Theme::lineSoft.name()));
    column->addWidget(search_);
    ui::FocusRing::drawOver(search_, search_, 8);
    auto* glass = new SearchGlass(search_);
    glass->setGeometry(12, (search_->height() - 13) / 2, 13, 13);
    column->addSpacing(12);
    auto* scroll = scroll_ = ui::pageScroll(this);
    scroll->setFixedHeight(listHeight);
    // The name confines the style sheet below to the scroll area itself; without the selector its
    // border would also apply to the child widgets.
    scroll->setObjectName(QStringLiteral("languageList"));
    scroll->setStyleSheet(QStringLiteral("#languageList { background: white; border: 1px solid %1; "
                                         "border-radius: 12px; }")
                              .arg(ui::Theme::lineFaint.name()));
    // Made without a parent because setWidget() below hands ownership to the scroll area.
    rows_ = new QWidget;
    rows_->setStyleSheet(QStringLiteral("background: white;"));
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(1, 1, 1, 1);
    rowsLayout_->setSpacing(0);
    scroll->setWidget(rows_);
    column->addWidget(scroll);

    connect(search_, &QLineEdit::textChanged, this, [this] { rebuildRows(); });
    if (changes) connect(changes, changeSignal, this, SLOT(refresh()));
    // Comes last because it fills the chips, hint and rows, and reads the search text, so all of
    // those widgets must exist.
    resetOrder();
}

void SpokenLanguagesPicker::resetOrder() {
    order_ = rules::order(list_);
    rebuildRows();
    rebuildChips();
}

void SpokenLanguagesPicker::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A spontaneous show comes from the window system, such as restoring a minimised window, and
    // keeps the order. A show made by the program sorts the rows anew.
    if (!e->spontaneous()) resetOrder();
}

// Lists the rows in drawn order, after filtering. The cast skips the no-match notice, so the
// result is empty when nothing matches.
QStringList SpokenLanguagesPicker::shownCodes() const {
    QStringList codes;
    for (QWidget* w : rowWidgets_)
        if (auto* r = dynamic_cast<LanguageRow*>(w)) codes << r->entry().id;
    return codes;
}

// Returns null for a language that is filtered out. The pointer holds only until the next
// rebuildRows(), which discards the rows.
QWidget* SpokenLanguagesPicker::row(const QString& code) const {
    for (QWidget* w : rowWidgets_)
        if (auto* r = dynamic_cast<LanguageRow*>(w); r && r->entry().id == code) return r;
    return nullptr;
}

void SpokenLanguagesPicker::rebuildRows() {
    for (QWidget* w : rowWidgets_) {
        w->hide();
        // Deletion waits for the event loop, so a row is not destroyed in the middle of its own
        // event; hiding it first takes it off the screen at once.
        w->deleteLater();
    }
    rowWidgets_.clear();
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) delete item;
    const auto entries = rules::shown(order_, search_->text());
    for (const settingsmodels::SpokenLanguage& e : entries) {
        auto* r = new LanguageRow(e, rows_);
        r->setState(rules::rowState(list_, e.id));
        // The id is captured by value because e belongs to entries, which ends with this call.
        connect(r, &QAbstractButton::clicked, this, [this, id = e.id] { list_.toggle(id); });
        r->installEventFilter(this);
        rowsLayout_->addWidget(r);
        rowWidgets_.append(r);
    }
    if (entries.isEmpty()) {
        auto* none = new QWidget(rows_);
        auto* box = new QVBoxLayout(none);
        box->setContentsMargins(0, 40, 0, 40);
        auto* label = new ui::TextLabel(ui::TextBlock(rules::noMatchText(search_->text()), ui::Font::system(13)),
                                       ui::Theme::inkSubdued, none);
        box->addWidget(label, 0, Qt::AlignHCenter);
        rowsLayout_->addWidget(none);
        // The notice joins the rows so that the next rebuild removes it too, which is why other
        // code casts before treating an entry as a LanguageRow.
        rowWidgets_.append(none);
    }
    // Keeps a short list at the top instead of spreading it over the height.
    rowsLayout_->addStretch(1);
    orderTabStops();
}

void SpokenLanguagesPicker::rebuildChips() {
    // A chip removed by the keyboard takes its button with it: the keyboard goes on to the chip now in
    // its place, or to the search field after the last.
    const qsizetype focused = removeButtons_.indexOf(QApplication::focusWidget());
    // The focused index has to be read before this point, since hiding a button moves the focus.
    // It is -1 when no remove button has it.
    QLayout* flow = chips_->layout();
    while (QLayoutItem* item = flow->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    removeButtons_.clear();
    // When this is false no chip has a button, removeButtons_ stays empty, and a keyboard that was
    // on a chip goes to the search field.
    const bool removable = rules::chipsRemovable(list_);
    for (const settingsmodels::SpokenLanguage& e : list_.chosen()) {
        auto* chip = new LanguageChip(e, removable, [this, id = e.id] { list_.toggle(id); }, chips_);
        flow->addWidget(chip);
        if (chip->removeButton()) removeButtons_.append(chip->removeButton());
    }
    QLayout* hintBox = hint_->layout();
    while (QLayoutItem* item = hintBox->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const auto hint = rules::waitingHint(list_);
    if (hint) hintBox->addWidget(new ui::TextLabel(ui::TextBlock(*hint, ui::Font::system(12.5)), ui::Theme::inkSubdued, hint_));
    // Hiding the whole box also removes its top margin of 12, so no gap is left without a hint.
    hint_->setVisible(hint.has_value());
    orderTabStops();
    if (focused >= 0) {
        // With the middle of three chips removed, index 1 now names the former third. With the
        // third removed, index 2 is past the end and the search field takes over.
        QWidget* next = focused < removeButtons_.size() ? removeButtons_[focused] : static_cast<QWidget*>(search_);
        next->setFocus(Qt::OtherFocusReason);
    }
}

void SpokenLanguagesPicker::orderTabStops() {
    // As drawn, top to bottom: the chips' remove buttons, the search field, the rows.
    ui::placeTabStops(this, QList<QWidget*>(removeButtons_) << search_ << rowWidgets_);
}

// Watches the key presses of the rows. Returning true consumes a handled key, so the row and the
// scroll area don't act on it as well.
bool SpokenLanguagesPicker::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const qsizetype row = rowWidgets_.indexOf(static_cast<QWidget*>(watched));
        if (row >= 0 && moveKeyboard(row, static_cast<QKeyEvent*>(event)->key())) return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Takes the index of the row holding the keyboard and returns whether the key was one of the four
// handled here, even if the focus stays put.
bool SpokenLanguagesPicker::moveKeyboard(qsizetype from, int key) {
    const qsizetype last = rowWidgets_.size() - 1;
    // A page is the number of whole rows in view: a 300 high viewport with 44 high rows gives 6.
    // The inner maximum prevents division by zero, the outer one makes a page at least one row.
    const qsizetype page = std::max<qsizetype>(1, scroll_->viewport()->height() / std::max(1, rowWidgets_[from]->height()));
    qsizetype to = from;
    qsizetype back = 0;  // the way back towards `from`, past rows that take no keyboard
    // Each key picks a target clamped to the list, then searches back towards the start. From row
    // 2 of 10 with a page of 6, Page Down aims at 8; if 8 and 7 are off, it lands on 6. If every
    // row on the way is off, the loop ends at the starting row.
    switch (key) {
    case Qt::Key_Home: to = 0, back = 1; break;
    case Qt::Key_End: to = last, back = -1; break;
    case Qt::Key_PageUp: to = std::max<qsizetype>(0, from - page), back = 1; break;
    case Qt::Key_PageDown: to = std::min(last, from + page), back = -1; break;
    default: return false;
    }
    // Rows that are off (five languages picked) take no keyboard. The list scrolls to the row the keyboard
    // goes to (the page follows the keyboard), never away from it.
    for (; to != from; to += back) {
        if (QWidget* row = rowWidgets_[to]; row->isEnabled()) {
            row->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
    return true;
}

// Rows are updated in place, so their widgets and the scroll position survive a click, whereas the
// chips are built anew because their number and removability can change.
void SpokenLanguagesPicker::refresh() {
    // Marks and chips follow the list; the row order stays as it was.
    for (QWidget* w : rowWidgets_)
        if (auto* r = dynamic_cast<LanguageRow*>(w)) r->setState(rules::rowState(list_, r->entry().id));
    rebuildChips();
}

}  // namespace orvelle::settings
