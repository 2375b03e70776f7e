/*
 * Shows the dictations as one tall painted widget, with child widgets for the keyboard and screen
 * readers made just for the rows near the view. A change in the model runs rebuild(), which
 * refills the rows, and relayout(), which gives each its top and height; painting, hit tests and
 * child geometry all read those. scheduleAccessible() then leads to updateAccessible() and
 * placeRowStops(), which match the child widgets to the rows by record id. Row indexes hold until
 * the next rebuild(), while expansion and the child widgets are tied to ids and survive it.
 */
#include "screens/HistoryListView.h"

#include "screens/HistoryRowLayout.h"
#include "screens/HistoryRowStops.h"
#include "ui/AccessibleRole.h"
#include "screens/HistoryScreen.h"
#include "ui/FocusVisible.h"
#include "ui/KeyboardPlace.h"
#include "ui/TabStops.h"
#include "ui/Theme.h"
#include "ui/TickBox.h"
#include "ui/Drawing.h"
#include "ui/Glyphs.h"
#include "ui/Font.h"
#include "ui/InteractiveStyle.h"
#include "ui/OptimisedBadge.h"
#include "ui/TextBlock.h"
#include "ui/Tween.h"
#include "ui/MotionSettings.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace orvelle::screens {

using storage::HistoryListModel;
using storage::HistoryRecord;
using L = HistoryRowLayout;

namespace {
// Measuring and painting both take their fonts from here, so a width measured for eliding or
// expanding is the width drawn.
QFont textFont() { return ui::Font::system(15); }
QFont smallFont() { return ui::Font::system(13); }
constexpr qreal chevronSide = 11;  // "chevron" at 10 pt
// Gives 73: a 17-point line with 28 above and below. The code that places the line takes the 56
// off again.
constexpr qreal emptyLineHeight = 28 + 28 + 17;
}  // namespace

// Measured on the first call and kept, since the font is fixed. That call needs a running
// application, as font metrics do.
qreal HistoryListView::lineHeight() {
    static const qreal once = QFontMetricsF(textFont()).lineSpacing();
    return once;
}

qreal HistoryListView::HistoryRowLayout_lineInset() { return L::lineInset(lineHeight()); }

// Two tweens serve the whole list: one for the row the pointer is on and one for the row it has
// just left. A row further back loses its tint at once.
HistoryListView::HistoryListView(HistoryScreenModel& screen, HistoryScreenTexts::LanguageName languages,
                                 ApplicationIcons& icons, QWidget* parent)
    : QWidget(parent),
      screen_(screen),
      languages_(std::move(languages)),
      icons_(icons),
      hoverIn_(new ui::Tween(this, ui::InteractiveMotion::hover())),
      hoverOut_(new ui::Tween(this, ui::InteractiveMotion::hover())) {
    setMouseTracking(true);
    // Qt no longer clears the background, so paintEvent() must fill the whole exposed area before
    // it draws.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The height is fixed to the size hint, so relayout() has to call updateGeometry() for a new
    // total to take effect.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The rows are the items of a list, for a screen reader as on the screen.
    ui::AccessibleRole::assign(*this, QAccessible::List);
    setAccessibleName(QStringLiteral("Dictations"));
    connect(&screen_, &HistoryScreenModel::stateChanged, this, [this] {
        update();
        scheduleAccessible();  // clean-up mode and the selection change the rows' buttons
    });
    // Without a model nothing is connected, and rebuild() leaves the list with its empty line.
    if (auto* m = screen_.model()) {
        for (auto signal : {&HistoryListModel::phaseChanged, &HistoryListModel::searchChanged, &HistoryListModel::sortChanged,
                            &HistoryListModel::appFilterChanged})
            connect(m, signal, this, &HistoryListView::rebuild);
    }
    // The row the keyboard is on is tinted and shows its actions, as the one under the pointer does.
    focusFollow_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* before, QWidget* now) {
        // Focus changes elsewhere in the application are ignored. Both sides are checked, because
        // leaving the list must clear the tint just as entering it sets it.
        if ((before && isAncestorOf(before)) || (now && isAncestorOf(now))) followKeyboard();
    });
    // ... but only while the window shows where the keyboard is: a mouse user sees no row tinted where the
    // program put the keyboard.
    ui::FocusVisible::follow(this, [this] {
        followKeyboard();
        update();
    });
    rebuild();
}

// The focus leaves a row's button as QWidget's destructor deletes the rows, after this one has run: the
// list no longer follows it by then.
HistoryListView::~HistoryListView() { disconnect(focusFollow_); }

void HistoryListView::rebuild() {
    rows_.clear();
    // The sections' records move straight into the rows: a long history is copied once per change.
    if (auto* model = screen_.model())
        for (auto& section : model->sections())
            for (auto& r : section.records) rows_.push_back(Row{std::move(r), 0, 0, -1, QString()});
    // A row that left the list and comes back starts collapsed.
    QSet<QUuid> still;
    for (const auto& r : rows_)
        if (expanded_.contains(r.record.id)) still.insert(r.record.id);
    expanded_ = still;
    // These are indexes into the old rows and could now point at other records. The keyboard's row
    // is found again once the stops are placed.
    hovered_ = leaving_ = keyRow_ = -1;
    emptyLine_ = HistoryScreenTexts::noMatches(screen_.model() ? screen_.model()->search() : QString());
    relayout();
}

// Stacks the rows from 0 down, each top being the sum of the heights above. Heights of 40, 90 and
// 40 give tops of 0, 40 and 130 and a total of 170. rowAt() searches these tops and needs them
// ascending.
void HistoryListView::relayout() {
    qreal y = 0;
    for (auto& row : rows_) {
        row.top = y;
        row.height = expanded_.contains(row.record.id) ? L::height(expandedTextHeight(row), lineInset(), true) : L::minHeight;
        y += row.height;
    }
    total_ = rows_.empty() ? emptyLineHeight : y;
    updateGeometry();
    update();
    scheduleAccessible();
}

// The width must equal the one paintRow() uses for an expanded row, the text column less 17 for
// the chevron and its gap. With another width the lines would wrap differently and the row would
// cut them off or leave a space.
qreal HistoryListView::expandedTextHeight(const Row& row) const {
    const qreal width = L::textWidth - 6 - chevronSide;
    qreal h = ui::TextBlock(row.record.response, textFont()).sizeForWidth(width).height();
    // The badge of an expanded row sits 8 below the text, as paintRow() draws it.
    if (row.record.kind == HistoryRecord::Kind::optimised) h += 8 + ui::OptimisedBadge().sizeHint().height();
    return h;
}

QSize HistoryListView::sizeHint() const { return QSize(900, int(std::ceil(total_))); }
// The given width does not matter, because the text wraps at the constant L::textWidth. Rounding
// up keeps a fraction of the last row from being cut.
int HistoryListView::heightForWidth(int) const { return int(std::ceil(total_)); }

QRectF HistoryListView::rowRect(int index) const {
    const auto& r = rows_.at(std::size_t(index));
    return QRectF(0, r.top, width(), r.height);
}

// Measured when a row is first painted or pointed at, then kept in the row, so a long history is
// not measured in full at each rebuild.
bool HistoryListView::isExpandable(int index) const {
    const Row& row = rows_.at(std::size_t(index));
    if (row.expandable < 0) {
        const qreal measured = QFontMetricsF(textFont()).horizontalAdvance(row.record.response);
        row.expandable = L::isExpandable(measured, row.record.kind, ui::OptimisedBadge::width()) ? 1 : 0;
    }
    return row.expandable == 1;
}

// Finds the first row that starts below y and steps back one. With tops 0, 40 and 130, y = 40
// finds the third row and returns 1, while 39.5 returns 0. Above the list, below its end or with
// no rows the answer is -1.
int HistoryListView::rowAt(qreal y) const {
    if (rows_.empty() || y < 0 || y >= total_) return -1;
    const auto it = std::upper_bound(rows_.begin(), rows_.end(), y, [](qreal v, const Row& r) { return v < r.top; });
    return int(it - rows_.begin()) - 1;
}

void HistoryListView::clickText(int index) {
    if (index < 0 || index >= rowCount() || !isExpandable(index)) return;
    const QUuid id = rows_[std::size_t(index)].record.id;
    // remove() reports whether the id was there, so this one line toggles it. Keeping ids and not
    // indexes lets the row stay open when a rebuild moves it.
    if (!expanded_.remove(id)) expanded_.insert(id);
    relayout();
}

void HistoryListView::setHoveredRow(int index) {
    if (hovered_ == index) return;
    // Tint and actions follow the pointer with the hover curve, at once with reduce motion on.
    const bool animated = !ui::MotionSettings::reducesMotion(this);
    leaving_ = hovered_;
    // The order matters: the leaving row takes over the value reached so far before hoverIn_
    // starts again from 0. A row left at 0.4 fades from 0.4 and does not jump to full tint first.
    hoverOut_->setTarget(hoverIn_->value(), false);
    hoverOut_->setTarget(0, animated);
    hovered_ = index;
    hoverIn_->setTarget(0, false);
    hoverIn_->setTarget(1, animated);
    // The pointer is in another row now. mouseMoveEvent() sets the action again if it is over a
    // button there.
    hoveredAction_ = Action::none;
    update();
}

// The badge widget is rendered once to a pixmap and drawn from there for each row. It is rendered
// again when the window's scale changes: 40 × 16 points at 1.5 need 60 × 24 pixels.
const QPixmap& HistoryListView::badge() const {
    const qreal dpr = devicePixelRatioF();
    if (badge_.isNull() || !qFuzzyCompare(badge_.devicePixelRatio(), dpr)) {
        ui::OptimisedBadge b;
        b.resize(b.sizeHint());
        badge_ = QPixmap(b.size() * dpr);
        badge_.setDevicePixelRatio(dpr);
        // A new pixmap has undefined contents. With this fill, and without the widget's background
        // in the render flags, the row's tint shows around the badge.
        badge_.fill(Qt::transparent);
        b.render(&badge_, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    return badge_;
}

// Null stands for "not made yet". The label is then kept until rebuild() replaces the row.
const QString& HistoryListView::timeLabel(const Row& row) const {
    if (row.timeLabel.isNull()) row.timeLabel = HistoryListModel::timestampLabel(row.record.timestamp, screen_.clock());
    return row.timeLabel;
}

// The range is half-open: with rows 3 to 7 in view it is {3, 8}. A hidden or empty list gives {0,
// 0}. A view that reaches past the last row gives -1 for its bottom, which becomes the row count.
std::pair<int, int> HistoryListView::rowsInView() const {
    const QRect seen = isVisible() ? visibleRegion().boundingRect() : QRect();
    if (seen.isEmpty() || rows_.empty()) return {0, 0};
    const int first = std::max(0, rowAt(seen.top()));
    const int last = rowAt(seen.bottom());
    return {first, last < 0 ? rowCount() : last + 1};
}

// The update is handed over as a callback and not run here, because paintEvent() calls this too
// and the update creates, moves and hides child widgets.
void HistoryListView::scheduleAccessible() {
    overlay_.updateLater([this] { updateAccessible(); });
}

void HistoryListView::updateAccessible() {
    using E = ui::AccessibleElement;
    std::vector<E> elements;
    // Remembered so that paintEvent() can tell when scrolling has brought other rows into view.
    accessibleRows_ = rowsInView();
    // The overlay holds nothing but the empty line. The texts of the rows belong to their stops,
    // and accessibleElements() joins the two.
    if (rows_.empty() && isVisible()) elements.push_back(E::text(emptyLine_, QRectF(16, 28, width() - 32, emptyLineHeight - 56)));
    overlay_.set(std::move(elements));
    // One row beyond each end of the view: Tab from the last row in view goes on to the next one, which the
    // page then scrolls to, and the view's new rows get their stops in turn.
    const auto [first, end] = accessibleRows_;
    // A view of {3, 8} in a longer list gets stops for {2, 9}. The ends are limited to the rows
    // that exist, and an empty view stays empty instead of growing by one.
    placeRowStops(first == end ? std::pair{0, 0} : std::pair{std::max(0, first - 1), std::min(rowCount(), end + 1)});
}

void HistoryListView::placeRowStops(std::pair<int, int> range) {
    // A row deleted (behind its confirmation, say) takes its stops along: the keyboard goes to the same
    // button of the row now in its place, else of the row before, else to the screen's first control.
    const ui::KeyboardPlace keyboard(this);
    std::vector<int> indexes;
    for (int i = range.first; i < range.second; ++i) indexes.push_back(i);
    // The row the keyboard is on keeps its stops when the page scrolls it away, and its neighbours have
    // theirs at once, before the page has scrolled: a quick second Tab goes on to the next row too.
    if (const int keyed = keyboardRow(); keyed >= 0) {
        // With stops for {2, 9} and the keyboard on row 12, rows 11, 12 and 13 are added. Rows
        // inside the range are skipped, so none is listed twice.
        for (int i = std::max(0, keyed - 1); i < std::min(rowCount(), keyed + 2); ++i)
            if (i < range.first || i >= range.second) indexes.push_back(i);
        // Rows added from above the range were put at the end. The Tab order and the edge test in
        // followKeyboard() both need list order.
        std::ranges::sort(indexes);
    }
    // Stops are reused by record id, so a focused button stays the same widget when its row moves.
    // What is left in this table after the loop has no row any more.
    QHash<QUuid, HistoryRowStops*> old;
    for (HistoryRowStops* s : stops_) old.insert(s->id(), s);
    stops_.clear();
    const bool selecting = screen_.isSelecting();
    // The top is 0 because these rectangles are relative to the stops widget, which itself is
    // placed at the row.
    const auto cols = L::columns(width(), selecting, 0, lineInset());
    QList<QWidget*> order;
    for (const int i : indexes) {
        const Row& row = rows_[std::size_t(i)];
        const HistoryRecord& rec = row.record;
        HistoryRowStops* stops = old.take(rec.id);
        if (!stops) {
            stops = new HistoryRowStops(rec.id, this);
            // A child made after its parent is already on screen stays hidden until it is shown.
            stops->show();
        }
        // Each callback keeps its own copy of the record, because rebuild() replaces the rows it
        // came from. They are set on reused stops too, so a button acts on the record as it is
        // now.
        stops->onCopy = [this, rec] { screen_.copy(rec); };
        stops->onDelete = [this, rec] { screen_.askToDelete(rec); };
        stops->onToggleSelected = [this, rec] { screen_.toggleSelection(rec); };
        stops->setGeometry(rowRect(i).toAlignedRect());
        const QString& time = timeLabel(row);
        const bool selected = screen_.selection().contains(rec.id);
        using T = HistoryScreenTexts;
        using E = ui::AccessibleElement;
        const bool expanded = expanded_.contains(rec.id);
        const auto lineOf = [&](const QRectF& col) { return QRectF(col.left(), cols.text.top(), col.width(), lineHeight()); };
        // A cut line is read whole.
        std::vector<E> texts{E::text(rec.response, QRectF(cols.text.left(), cols.text.top(), L::textWidth,
                                                         expanded ? expandedTextHeight(row) : lineHeight())),
                             E::text(time, lineOf(cols.time)), E::text(T::languageLabel(rec, languages_), lineOf(cols.language))};
        if (rec.application) texts.push_back(E::text(*rec.application, lineOf(cols.app)));
        // The row's time and text go into each button's name, so that the same button in two rows
        // can be told apart when read out.
        stops->set({.rowName = T::rowAccessibility(rec.kind, time),
                    .text = rec.response,
                    .copyName = T::ofRow(T::copyAccessibility(rec.kind), time, rec.response),
                    .deleteName = T::ofRow(T::deleteAccessibility(rec.kind), time, rec.response),
                    .tickName = T::ofRow(T::tickAccessibility(selected), time, rec.response),
                    .selecting = selecting,
                    .selected = selected,
                    .tick = cols.tick,
                    .copy = cols.copy,
                    .remove = cols.remove,
                    .texts = std::move(texts)});
        stops_.push_back(stops);
        order << stops->stops();
    }
    // Gone later: this may run while the focus is moving away from one of them.
    for (HistoryRowStops* gone : old) {
        gone->hide();
        gone->deleteLater();
    }
    // A screen reader reads the rows in the order of this widget's children, which is the order they were
    // made in: a row made for a record above those kept (a newer one after a refresh) goes up to its place.
    std::vector<HistoryRowStops*> made;
    for (QObject* child : children())
        if (auto* stops = qobject_cast<HistoryRowStops*>(child); stops && std::ranges::find(stops_, stops) != stops_.end())
            made.push_back(stops);
    if (made != stops_)
        for (HistoryRowStops* s : stops_) s->raise();
    ui::placeTabStops(this, order);
    // Climbs to the enclosing HistoryScreen, whose first control is the last resort for the
    // keyboard. The pointer ends as null when there is none.
    QWidget* screen = parentWidget();
    while (screen && !qobject_cast<HistoryScreen*>(screen)) screen = screen->parentWidget();
    keyboard.restore(screen);
    followKeyboard();
}

std::vector<HistoryRowStops*> HistoryListView::rowStops() const { return stops_; }

std::vector<ui::AccessibleElement> HistoryListView::accessibleElements() const {
    std::vector<ui::AccessibleElement> all = overlay_.elements();
    for (const HistoryRowStops* s : stops_)
        for (ui::AccessibleElement e : s->texts()) {
            // The texts are placed relative to their row's stops. The shift is made on a copy and
            // gives coordinates in this widget.
            e.rect.translate(s->pos());
            all.push_back(std::move(e));
        }
    return all;
}

// paintRow() asks this so that the tick box of the keyboard's row is not drawn twice.
bool HistoryListView::keyedTickPainted() const {
    return std::ranges::any_of(stops_, [](const HistoryRowStops* s) { return s->tickBox()->isPainted(); });
}

// Goes from the focused stops to their id and then to a row, since after a rebuild the stops can
// be older than the rows. If the record is gone the answer is -1.
int HistoryListView::keyboardRow() const {
    for (const HistoryRowStops* s : stops_) {
        if (!s->holdsKeyboard()) continue;
        for (int i = 0; i < rowCount(); ++i)
            if (rows_[std::size_t(i)].record.id == s->id()) return i;
    }
    return -1;
}

void HistoryListView::followKeyboard() {
    for (HistoryRowStops* s : stops_) s->followKeyboard();
    const int now = keyboardRow();
    if (now == keyRow_) return;
    // Stored before updateAccessible() below, which comes back here through placeRowStops(). The
    // second call finds the row unchanged and returns, so the recursion ends.
    keyRow_ = now;
    update();
    // The keyboard reached a row at the edge of those with stops: its neighbour gets its own now.
    if (now < 0 || stops_.empty()) return;
    const QUuid& id = rows_[std::size_t(now)].record.id;
    // With stops for rows 2 to 8 of 20, focus on row 8 is at the bottom edge and brings in row 9.
    // The first and last rows of the list have no neighbour to add there.
    const bool atTop = now > 0 && stops_.front()->id() == id;
    const bool atBottom = now + 1 < rowCount() && stops_.back()->id() == id;
    if (atTop || atBottom) updateAccessible();
}

// The columns depend on the width, so the stops need new places. Row heights do not, so no
// relayout is needed.
void HistoryListView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    scheduleAccessible();
}

// While hidden the list counts no rows as in view, so the stops are made once it is shown.
void HistoryListView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    scheduleAccessible();
}

void HistoryListView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRect exposed = event->rect();
    p.fillRect(exposed, Qt::white);
    lastPainted_ = 0;
    if (rows_.empty()) {
        p.setFont(smallFont());
        p.setPen(ui::Theme::inkSubdued);
        const QRectF line(16, 28, width() - 32, emptyLineHeight - 56);
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(smallFont()).elidedText(emptyLine_, Qt::ElideRight, line.width()));
        return;
    }
    // Starts at the row on the upper exposed edge and stops below the lower one, so a small
    // repaint of a long history touches few rows.
    for (int i = std::max(0, rowAt(exposed.top())); i < rowCount(); ++i) {
        const Row& row = rows_[std::size_t(i)];
        if (row.top > exposed.bottom()) break;
        paintRow(p, row, i);
        ++lastPainted_;
    }
    // A scroll of the page shows here as a paint of the rows it uncovers.
    if (rowsInView() != accessibleRows_) scheduleAccessible();
}

void HistoryListView::paintRow(QPainter& p, const Row& row, int index) const {
    const auto& rec = row.record;
    const bool selecting = screen_.isSelecting();
    const bool selected = screen_.selection().contains(rec.id);
    const bool hovering = hovered_ == index;
    // The row the keyboard is on shows as hovered while the window shows the keyboard; its buttons draw its
    // actions (and the focus ring) themselves.
    const bool keyed = keyRow_ == index && ui::FocusVisible::isOn(this);
    // The keyboard's row has full tint at once. Otherwise the row under the pointer uses the
    // rising tween and the one just left the falling tween.
    const qreal hover = keyed ? 1 : hovering ? hoverIn_->value() : leaving_ == index ? hoverOut_->value() : 0;
    const bool expanded = expanded_.contains(rec.id);
    const qreal inset = lineInset();
    const QRectF rect(0, row.top, width(), row.height);
    p.save();
    // Keeps a row's drawing out of its neighbours, which a partial repaint may not draw again.
    p.setClipRect(rect);
    const auto blend = [](QColor a, QColor b, qreal t) {
        return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                                a.blueF() + (b.blueF() - a.blueF()) * t);
    };
    // A selected row has the full tint whether hovered or not. The others go from white to it
    // channel by channel, so 0.5 lies halfway.
    p.fillRect(rect, selected ? L::hoverTint : blend(Qt::white, L::hoverTint, hover));
    const auto cols = L::columns(width(), selecting, row.top, inset);
    if (selecting && !(keyed && keyedTickPainted())) ui::TickBox::paintBox(p, cols.tick, selected, false);

    // Text column: the text, the chevron while hovered or expanded, the badge of an optimised text.
    const bool expandable = isExpandable(index);
    const bool showsChevron = expandable && (hovering || expanded);
    const bool optimised = rec.kind == HistoryRecord::Kind::optimised;
    // A collapsed row gives up room for the badge on the same line. An expanded one has the badge
    // below and keeps the width that expandedTextHeight() measured with.
    qreal textRoomWidth = L::textWidth - (showsChevron ? 6 + chevronSide : 0);
    if (optimised && !expanded) textRoomWidth -= ui::OptimisedBadge::width() + L::badgeGap;
    const QFontMetricsF fm(textFont());
    qreal textHeight = lineHeight();
    qreal textRight = cols.text.left();
    if (expanded) {
        const ui::TextBlock block(rec.response, textFont());
        const QSizeF size = block.sizeForWidth(textRoomWidth);
        block.paint(p, cols.text.topLeft(), textRoomWidth, L::darkText);
        textHeight = size.height();
        textRight += std::min(size.width(), textRoomWidth);
    } else {
        QString line = rec.response;
        // A collapsed row shows a single line, and drawText() would break at line feeds. The
        // stored text is left as it is.
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const QString elided = fm.elidedText(line, Qt::ElideRight, textRoomWidth);
        p.setFont(textFont());
        p.setPen(L::darkText);
        p.drawText(QRectF(cols.text.left(), cols.text.top(), textRoomWidth, lineHeight()), Qt::AlignLeft | Qt::AlignVCenter, elided);
        // Follows the text as drawn and not the column, so the chevron sits 6 after the last
        // letter or the ellipsis.
        textRight += fm.horizontalAdvance(elided);
    }
    if (showsChevron) {
        const QRectF box(textRight + 6, cols.text.top() + (lineHeight() - chevronSide) / 2, chevronSide, chevronSide);
        ui::Glyphs::paint(p, expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), box, L::muted, QFont::DemiBold);
    }
    if (optimised) {
        const QPixmap& b = badge();
        const QSizeF bs = b.deviceIndependentSize();
        if (expanded) p.drawPixmap(QPointF(cols.text.left(), cols.text.top() + textHeight + 8), b);
        else p.drawPixmap(QPointF(cols.text.left() + L::textWidth - bs.width(), cols.text.top() + L::badgeOffset(lineHeight())), b);
    }

    // Time, language, application.
    const QFontMetricsF small(smallFont());
    p.setFont(smallFont());
    const QRectF firstLine(0, cols.text.top(), 0, lineHeight());
    const auto lineOf = [&](const QRectF& col) { return QRectF(col.left(), firstLine.top(), col.width(), firstLine.height()); };
    p.setPen(L::muted);
    p.drawText(lineOf(cols.time), Qt::AlignLeft | Qt::AlignVCenter,
               small.elidedText(timeLabel(row), Qt::ElideRight, cols.time.width()));
    p.setPen(rec.language ? L::darkText : L::muted);
    p.drawText(lineOf(cols.language), Qt::AlignLeft | Qt::AlignVCenter,
               small.elidedText(HistoryScreenTexts::languageLabel(rec, languages_), Qt::ElideRight, cols.language.width()));
    if (rec.application) {
        const QRectF app = lineOf(cols.app);
        // The icon is 16 wide and centred on the line. The name starts 24 in, which leaves a gap
        // of 8, and its width is held at 0 when the column is narrower than that.
        ApplicationIcon::paint(p, QRectF(app.left(), app.center().y() - 8, 16, 16), icons_.lookup(*rec.application));
        p.setPen(L::darkText);
        const QRectF name(app.left() + 24, app.top(), std::max<qreal>(0, app.width() - 24), app.height());
        p.drawText(name, Qt::AlignLeft | Qt::AlignVCenter, small.elidedText(*rec.application, Qt::ElideRight, name.width()));
    }

    // Copy and delete: only while hovered outside clean-up mode (they fade with the hover).
    if (hover > 0 && !selecting) {
        p.setOpacity(hover);
        for (auto [box, name, action] : {std::tuple{cols.copy, QStringLiteral("doc.on.doc"), Action::copy},
                                        std::tuple{cols.remove, QStringLiteral("trash"), Action::remove}}) {
            // The row fading out does not get this ground, because hoveredAction_ belongs to the
            // row under the pointer. The margin of 5 is the one used by the hit tests for moving
            // and releasing.
            if (hoveredAction_ == action && hovering)
                p.fillPath(ui::Drawing::continuousRect(box.adjusted(-5, -5, 5, 5), 6), ui::InteractivePalette::groundHover);
            // The ground for the pointer is still drawn, but the symbols come from the row's own
            // buttons and would otherwise appear twice.
            if (keyed) continue;
            const qreal side = ui::Glyphs::symbolSide(14);
            ui::Glyphs::paint(p, name, QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), L::muted);
        }
        p.setOpacity(1);
    }
    p.fillRect(QRectF(0, rect.bottom() - 1, width(), 1), L::divider);
    p.restore();
}

void HistoryListView::mouseMoveEvent(QMouseEvent* e) {
    const int index = rowAt(e->position().y());
    setHoveredRow(index);
    Action action = Action::none;
    // Clean-up mode hides copy and delete, so they must not react there either.
    if (index >= 0 && !screen_.isSelecting()) {
        const auto cols = L::columns(width(), false, rows_[std::size_t(index)].top, lineInset());
        if (cols.copy.adjusted(-5, -5, 5, 5).contains(e->position())) action = Action::copy;
        else if (cols.remove.adjusted(-5, -5, 5, 5).contains(e->position())) action = Action::remove;
    }
    // The text column is stretched down by the row's height, so the hand also shows over the later
    // lines of an expanded text.
    const bool pointing = action != Action::none || (index >= 0 && isExpandable(index) &&
                                                     L::columns(width(), screen_.isSelecting(), rows_[std::size_t(index)].top, 0)
                                                         .text.adjusted(0, 0, 0, rows_[std::size_t(index)].height)
                                                         .contains(e->position()));
    setCursor(pointing ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Repaints when the action changes and not at each move of the pointer.
    if (action != hoveredAction_) {
        hoveredAction_ = action;
        update();
    }
}

void HistoryListView::leaveEvent(QEvent*) {
    setHoveredRow(-1);
    unsetCursor();
}

// The tick and the two buttons are tested before the text, and each returns, so a click does one
// thing.
void HistoryListView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const int index = rowAt(e->position().y());
    if (index < 0) return;
    const Row& row = rows_[std::size_t(index)];
    const bool selecting = screen_.isSelecting();
    const auto cols = L::columns(width(), selecting, row.top, lineInset());
    const QPointF pos = e->position();
    if (selecting && cols.tick.contains(pos)) {
        screen_.toggleSelection(row.record);
        return;
    }
    if (!selecting && cols.copy.adjusted(-5, -5, 5, 5).contains(pos)) {
        screen_.copy(row.record);
        return;
    }
    if (!selecting && cols.remove.adjusted(-5, -5, 5, 5).contains(pos)) {
        screen_.askToDelete(row.record);
        return;
    }
    // Just x is compared, so a click at any height of the row within the text column toggles it,
    // in clean-up mode too.
    if (pos.x() >= cols.text.left() && pos.x() < cols.text.right()) clickText(index);
}

bool HistoryListView::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const int index = rowAt(help->pos().y());
        if (index >= 0) {
            const auto cols = L::columns(width(), screen_.isSelecting(), rows_[std::size_t(index)].top, lineInset());
            // The painted language label may be elided, so the tooltip gives it whole. Other
            // columns have none.
            if (help->pos().x() >= cols.language.left() && help->pos().x() < cols.language.right()) {
                QToolTip::showText(help->globalPos(), HistoryScreenTexts::languageLabel(rows_[std::size_t(index)].record, languages_), this);
                return true;
            }
        }
        QToolTip::hideText();
        // Ignoring the event tells Qt that no tooltip was shown here. Returning true still marks
        // it as handled, so QWidget::event() does not see it.
        e->ignore();
        return true;
    }
    return QWidget::event(e);
}

}  // namespace orvelle::screens
