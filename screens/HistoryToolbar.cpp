/*
 * Paints the strip above the history list and the row of column titles beneath it, and passes
 * clicks and typing on to the screen model. Neither widget keeps its own copy of search, filter or
 * selection state: an action calls a setter on HistoryScreenModel or its list model, their signals
 * call follow(), and follow() reads everything back into the child widgets. Painting also reads
 * the shared model, so a state change needs follow() to schedule a repaint. The Sort and Filter
 * menus are rebuilt at each opening and share one pointer. The list model may be null, so each use
 * of it is guarded.
 */
#include "screens/HistoryToolbar.h"

#include "screens/HistoryRowLayout.h"
#include "ui/FocusRing.h"
#include "ui/BarsIcon.h"
#include "ui/Theme.h"
#include "ui/TickBox.h"
#include "ui/Drawing.h"
#include "ui/Glyphs.h"
#include "ui/KeyboardPlace.h"
#include "ui/Font.h"
#include "ui/RefreshButton.h"
#include "ui/TextButton.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>

namespace orvelle::screens {

using storage::HistoryListModel;

// The fixed size policy makes the layout take the size hint exactly, so contentWidth() alone
// decides how wide a chip is.
ToolbarChip::ToolbarChip(Content content, const QString& accessibleName, QWidget* parent)
    : ui::InteractiveButton(ui::InteractiveStyle{ui::InteractiveStyle::Hover::own, 8, {}}, parent), content_(std::move(content)) {
    setAccessibleName(accessibleName);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

qreal ToolbarChip::contentWidth() const {
    qreal w = 0;
    if (!content_.bars.isEmpty()) w += 16;
    if (!content_.title.isEmpty()) w += (w > 0 ? 6 : 0) + QFontMetricsF(content_.font).horizontalAdvance(content_.title);
    if (!content_.symbol.isEmpty()) w += ui::Glyphs::symbolSide(content_.symbolSize);
    return w;
}

// The 24 is the 12 of padding on both sides. Rounding up keeps a fractional text width from losing
// its last pixel: 49.3 + 24 = 73.3 becomes 74.
QSize ToolbarChip::labelSizeHint() const { return QSize(int(std::ceil(contentWidth() + 24)), 34); }

void ToolbarChip::paintLabel(QPainter& p, const QRectF& rect, const LabelLook&) {
    const qreal t = hoverProgress();
    // Blends each channel linearly, from a at t = 0 to b at t = 1; a channel going from 1.0 to 0.9
    // stands at 0.95 halfway. Alpha is not carried over, so the result is opaque.
    const auto mix = [t](QColor a, QColor b) {
        return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                                a.blueF() + (b.blueF() - a.blueF()) * t);
    };
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(ui::Drawing::continuousRect(rect, 8), mix(restFill, hoverFill));
    // A pen is centred on its path, so the radius is 8 less half of the 1-wide line, which keeps
    // the border's outer curve in step with the fill.
    p.strokePath(ui::Drawing::continuousRect(ui::Drawing::strokeInset(rect, 1), 7.5), QPen(mix(restBorder, hoverBorder), 1));
    qreal x = rect.left() + 12;
    const qreal cy = rect.center().y();
    if (!content_.bars.isEmpty()) {
        ui::BarsIcon::paint(p, QRectF(x, cy - 8, 16, 16), content_.bars, content_.barAlignment);
        x += 16 + 6;
    }
    if (!content_.title.isEmpty()) {
        p.setFont(content_.font);
        p.setPen(ui::Theme::ink);
        // The text box runs to the chip's right edge, through the padding, so a small difference
        // between measured and drawn width does not clip the title.
        p.drawText(QRectF(x, rect.top(), rect.right() - x, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, content_.title);
    }
    if (!content_.symbol.isEmpty()) {
        const qreal side = ui::Glyphs::symbolSide(content_.symbolSize);
        ui::Glyphs::paint(p, content_.symbol, QRectF(x, cy - side / 2, side, side), ui::Theme::inkSubdued, QFont::DemiBold);
    }
}

namespace {

// The search row's frame: white, 8 round, its border darker while the field has the focus.
class SearchFrame : public QWidget {
public:
    // The constructor of HistoryToolbar repeats 200 and 34 when it places the field inside this
    // frame; change them together.
    SearchFrame(HistoryScreenModel& screen, QWidget* parent) : QWidget(parent), screen_(screen) { setFixedSize(200, 34); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        p.fillPath(ui::Drawing::continuousRect(r, 8), Qt::white);
        // The focus comes from the screen model, not from the field, so the border changes only
        // when something repaints the frame after the model has changed; follow() does that.
        p.strokePath(ui::Drawing::continuousRect(ui::Drawing::strokeInset(r, 1), 7.5),
                     QPen(screen_.searchFocused() ? ui::Theme::inkTertiary : ui::Theme::lineControl, 1));
        const qreal side = ui::Glyphs::symbolSide(12);
        ui::Glyphs::paint(p, QStringLiteral("magnifyingglass"), QRectF(12, (height() - side) / 2, side, side), ui::Theme::muted);
    }

private:
    HistoryScreenModel& screen_;
};

// The muted fill at zero goes with follow() disabling the button for the same count.
ui::TextButton::Label removeLabel(qsizetype n) {
    ui::TextButton::Label l;
    l.text = HistoryScreenTexts::removeSelectedTitle(n);
    l.font = ui::Font::system(13, QFont::DemiBold);
    l.color = Qt::white;
    l.fill = n > 0 ? ui::Theme::fillNearBlack : ui::Theme::muted;
    l.plateRadius = 8;
    l.sidePadding = 12;
    l.height = 34;
    return l;
}

QIcon checkIcon() {
    QPixmap pm(32, 32);
    // 32 device pixels at ratio 2 make a 16 by 16 icon in logical units, so the 12-wide mark at 2,
    // 2 leaves a margin of 2 all round. The ratio has to be set before the painter opens on the
    // pixmap, or the mark would be drawn at half the size.
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    ui::Glyphs::paint(p, QStringLiteral("checkmark"), QRectF(2, 2, 12, 12), ui::Theme::ink, QFont::DemiBold);
    return QIcon(pm);
}

}  // namespace

// Keeps a reference to the screen model, which must therefore outlive the toolbar. Child widgets
// have to exist before the first follow(), since it touches nearly all of them.
HistoryToolbar::HistoryToolbar(HistoryScreenModel& screen, QWidget* parent) : QWidget(parent), screen_(screen) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 13);  // the bottom line takes the last point
    row->setSpacing(12);

    searchFrame_ = new SearchFrame(screen_, this);
    search_ = new QLineEdit(searchFrame_);
    search_->setFrame(false);
    search_->setFont(ui::Font::system(13));
    search_->setPlaceholderText(QStringLiteral("Search words…"));
    // The placeholder is only the field's description; a screen reader names the field by this.
    search_->setAccessibleName(searchAccessibleName);
    search_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; }").arg(ui::Theme::ink.name()));
    const qreal glyph = ui::Glyphs::symbolSide(12);
    // The field starts 8 after the magnifying glass and ends 12 before the frame's edge. With a
    // glyph 16 wide it would start at 36 and be 152 wide, ending at 188 of 200.
    search_->setGeometry(int(12 + glyph + 8), 0, int(200 - 12 - glyph - 8 - 12), 34);
    search_->installEventFilter(this);
    ui::FocusRing::drawOver(searchFrame_, search_, 8);
    // textEdited fires for the user's edits but not for setText(), so the text follow() writes
    // into the field is not sent back to the model as a new search.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) { screen_.setSearch(text); });
    row->addWidget(searchFrame_);

    sort_ = new ToolbarChip({{10, 7, 4}, Qt::AlignLeft, QStringLiteral("Sort"), ui::Font::system(13, QFont::Medium)},
                            QStringLiteral("Sort"), this);
    filter_ = new ToolbarChip({{12, 8, 4}, Qt::AlignHCenter, QStringLiteral("Filter"), ui::Font::system(13, QFont::Medium)},
                              QStringLiteral("Filter"), this);
    // The menu is built at the click, so its check mark shows the sort of that moment. It opens at
    // the chip's lower left corner, and popup() returns without waiting for a choice.
    connect(sort_, &QAbstractButton::clicked, this, [this] { sortMenu()->popup(sort_->mapToGlobal(QPoint(0, sort_->height()))); });
    connect(filter_, &QAbstractButton::clicked, this,
            [this] { filterMenu()->popup(filter_->mapToGlobal(QPoint(0, filter_->height()))); });
    row->addWidget(sort_);
    row->addWidget(filter_);

    refresh_ = new ui::RefreshButton(false, [this] { screen_.refresh(); }, this);
    row->addWidget(refresh_);
    // The stretch takes the spare width and so holds the clean-up controls at the right end.
    row->addStretch(1);

    cleanUp_ = new ToolbarChip({{}, {}, QStringLiteral("Clean up"), ui::Font::system(13, QFont::Medium)},
                               QStringLiteral("Choose dictations to remove"), this);
    connect(cleanUp_, &QAbstractButton::clicked, this, [this] { screen_.beginSelection(); });
    // This button and the cross share the place of "Clean up"; follow() decides which of them
    // show. The count of 0 stands until clean-up mode supplies a real one.
    remove_ = new ui::TextButton(removeLabel(0), ui::InteractiveStyle{ui::InteractiveStyle::Hover::fill, 8, {}}, this);
    connect(remove_, &QAbstractButton::clicked, this, [this] { screen_.askToRemoveSelected(); });
    leave_ = new ToolbarChip({{}, {}, {}, {}, QStringLiteral("xmark"), 13}, QStringLiteral("Leave Clean up"), this);
    connect(leave_, &QAbstractButton::clicked, this, [this] { screen_.endSelection(); });
    row->addWidget(cleanUp_);
    row->addWidget(remove_);
    row->addWidget(leave_);

    connect(&screen_, &HistoryScreenModel::stateChanged, this, &HistoryToolbar::follow);
    if (auto* m = screen_.model()) {
        connect(m, &HistoryListModel::searchChanged, this, &HistoryToolbar::follow);
        connect(m, &HistoryListModel::appFilterChanged, this, &HistoryToolbar::follow);
    }
    // Brings the controls in line with the model before the first show; without it all three
    // clean-up controls would appear together.
    follow();
}

void HistoryToolbar::follow() {
    // "Clean up" and "Leave Clean up" trade places: the keyboard moves on to what stands there now.
    const ui::KeyboardPlace keyboard(this);
    const QString text = screen_.model() ? screen_.model()->search() : QString();
    // setText() moves the cursor to the end and clears the undo history, so writing back equal
    // text would disturb someone typing in the middle of a word.
    if (search_->text() != text) search_->setText(text);
    // Focus is only taken away here, never given. The FocusOut that follows reaches eventFilter(),
    // which reports the false the model already holds.
    if (!screen_.searchFocused() && search_->hasFocus()) search_->clearFocus();
    searchFrame_->update();
    refresh_->setBusy(screen_.isRefreshing());
    const auto slot = screen_.cleanUpSlot();
    cleanUp_->setVisible(slot == HistoryScreenModel::CleanUpSlot::cleanUp);
    remove_->setVisible(slot == HistoryScreenModel::CleanUpSlot::removeAndLeave);
    leave_->setVisible(slot == HistoryScreenModel::CleanUpSlot::removeAndLeave);
    if (slot == HistoryScreenModel::CleanUpSlot::removeAndLeave) {
        const auto n = qsizetype(screen_.selectedRecords().size());
        remove_->setLabel(removeLabel(n));
        remove_->setEnabled(n > 0);
        remove_->setAccessibleName(HistoryScreenTexts::removeSelectedAccessibility(n));
    }
    // Has to come after visibility and enabled state are settled, because the place to go to
    // depends on which controls can now take the focus.
    keyboard.restore(this);
}

// Mirrors the field's focus into the model and lets the event continue, so the field still handles
// it itself.
bool HistoryToolbar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_) {
        if (event->type() == QEvent::FocusIn) screen_.setSearchFocused(true);
        else if (event->type() == QEvent::FocusOut) screen_.setSearchFocused(false);
    }
    return QWidget::eventFilter(watched, event);
}

// Deletes the menu built before, whether for Sort or Filter, so a returned pointer holds only
// until the next call to either method. The toolbar is the parent and frees the last one.
QMenu* HistoryToolbar::sortMenu() {
    delete menu_;
    menu_ = new QMenu(this);
    auto* model = screen_.model();
    for (auto sort : HistoryListModel::allSorts()) {
        QAction* a = menu_->addAction(storage::toString(sort));
        if (model && model->sort() == sort) a->setIcon(checkIcon());
        // The sort is captured by value because the loop variable is gone by then, and the model
        // is fetched again because it may have changed since the menu was built.
        connect(a, &QAction::triggered, this, [this, sort] {
            if (auto* m = screen_.model()) m->setSort(sort);
        });
    }
    return menu_;
}

QMenu* HistoryToolbar::filterMenu() {
    delete menu_;
    menu_ = new QMenu(this);
    auto* model = screen_.model();
    QAction* all = menu_->addAction(QStringLiteral("All apps"));
    // No filter means all apps, and a null model is shown the same way.
    if (!model || !model->appFilter()) all->setIcon(checkIcon());
    connect(all, &QAction::triggered, this, [this] {
        if (auto* m = screen_.model()) m->setAppFilter(std::nullopt);
    });
    menu_->addSeparator();
    if (model)
        for (const QString& name : model->applications()) {
            QAction* a = menu_->addAction(name);
            // An empty optional equals no name, so with no filter set the mark stays on "All apps"
            // alone.
            if (model->appFilter() == name) a->setIcon(checkIcon());
            connect(a, &QAction::triggered, this, [this, name] {
                if (auto* m = screen_.model()) m->setAppFilter(name);
            });
        }
    return menu_;
}

void HistoryToolbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.fillRect(QRectF(0, height() - 1, width(), 1), ui::Theme::lineSoft);
}

HistoryColumnHeader::HistoryColumnHeader(HistoryScreenModel& screen, QWidget* parent) : QWidget(parent), screen_(screen) {
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tick_ = new ui::TickBox(false, false, [this] { screen_.toggleSelectAll(); }, this);
    connect(&screen_, &HistoryScreenModel::stateChanged, this, &HistoryColumnHeader::follow);
    // These signals can change which records are visible, and with them the state of the
    // select-all box.
    if (auto* m = screen_.model())
        for (auto signal : {&HistoryListModel::phaseChanged, &HistoryListModel::searchChanged, &HistoryListModel::appFilterChanged})
            connect(m, signal, this, &HistoryColumnHeader::follow);
    follow();
}

void HistoryColumnHeader::follow() {
    // The counts walk the visible records; outside clean-up mode nothing shows them.
    const bool selecting = screen_.isSelecting();
    std::size_t visible = 0, selected = 0;
    if (selecting)
        for (const auto& r : screen_.visibleRecords()) {
            ++visible;
            selected += screen_.selection().contains(r.id) ? 1 : 0;
        }
    // With 5 visible and 2 selected the box is mixed, with 5 of 5 it is ticked. The check for
    // visible > 0 keeps an empty list from counting as fully selected. Selected records that are
    // not visible are left out of both counts.
    const bool all = visible > 0 && selected == visible;
    tick_->setState(all, selected > 0 && selected != visible);
    tick_->setAccessibleName(HistoryScreenTexts::selectAllAccessibility(all));
    tick_->setVisible(screen_.isSelecting());
    // Called directly to place the box again; null works because the handler never reads its
    // event.
    resizeEvent(nullptr);
    update();
}

void HistoryColumnHeader::resizeEvent(QResizeEvent*) {
    // Asks for the columns as they are in clean-up mode even while the box is hidden, so it
    // already stands in its place when shown. paintEvent() passes the current mode instead.
    const auto cols = HistoryRowLayout::columns(width(), true, 0, 0);
    tick_->move(int(cols.tick.left()), (height() - tick_->height()) / 2);
}

void HistoryColumnHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.fillRect(QRectF(0, height() - 1, width(), 1), ui::Theme::lineSoft);
    const auto cols = HistoryRowLayout::columns(width(), screen_.isSelecting(), 0, 0);
    p.setFont(ui::Font::system(13, QFont::Medium));
    p.setPen(ui::Theme::inkTertiary);
    const qreal h = height() - 1;
    // Made after setFont(), so the eliding below measures with the font that is drawn.
    const QFontMetricsF fm(p.font());
    for (auto [col, title] : {std::pair{cols.text, QStringLiteral("Dictation")}, std::pair{cols.time, QStringLiteral("Recorded")},
                              std::pair{cols.language, QStringLiteral("Language")}, std::pair{cols.app, QStringLiteral("App")}})
        p.drawText(QRectF(col.left(), 0, col.width(), h), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(title, Qt::ElideRight, col.width()));
}

}  // namespace orvelle::screens
