/*
 * Builds the dictionary page: a title over a scrolling card that holds a toolbar, the column
 * titles and the list. User actions go to screen_ or to the model, whose signals come back to
 * rebuildList(), syncToolbar() and syncSelection(), so the widgets follow the models' state. A
 * change of phase or search makes the list anew, while a change of selection updates the rows in
 * place. Rows are made in batches over several turns of the event loop, and listGeneration_ stops
 * a batch that belongs to an earlier list. The toolbar and title row must be built before the
 * first sync, which uses their widgets.
 */
#include "dictionary/DictionaryScreen.h"

#include "core/UserDefaults.h"
#include "dictionary/DictionaryRow.h"
#include "dictionary/DictionaryTexts.h"
#include "dictionary/AddWordDialog.h"
#include "ui/FocusRing.h"
#include "ui/PageScroll.h"
#include "ui/ScreenTitle.h"
#include "ui/SheetHost.h"
#include "ui/TickBox.h"
#include "dictionary/ToolbarChromeButton.h"
#include "ui/Drawing.h"
#include "ui/Glyphs.h"
#include "ui/KeyboardPlace.h"
#include "ui/ConfirmDialog.h"
#include "ui/Font.h"
#include "ui/RefreshButton.h"
#include "ui/Skeleton.h"
#include "ui/TextButton.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace orvelle::dictionary {

namespace {


// A white band with a 1-pt line along its bottom edge (toolbar, title row).
class Band : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.fillRect(QRectF(0, height() - 1, width(), 1), ui::Theme::lineSoft);
    }
};

// The card: ground 250, radius 12 (continuous), a border inside; children are clipped by the corners
// being painted over them last.
class Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(ui::Drawing::continuousRect(rect(), 12), ui::Theme::fillCard);
    }
    bool event(QEvent* e) override {
        // A mask clips the children too, which painting the ground round would not do. It depends
        // on the size, so it is made again at each resize.
        if (e->type() == QEvent::Resize) setMask(QRegion(ui::Drawing::continuousRect(rect(), 12).toFillPolygon().toPolygon()));
        return QWidget::event(e);
    }
};

// The card's border, drawn over its children.
class CardEdge : public QWidget {
public:
    // The card owns this widget as its parent. It covers the whole card, so mouse events have to
    // pass through it to the controls beneath.
    explicit CardEdge(QWidget* card) : QWidget(card) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        card->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // The edge is in no layout, so it takes its size from the card's resize events; raise()
        // puts it back above the card's other children.
        if (e->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            raise();
        }
        // Returning false lets the card handle the event too, which it needs for its mask.
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.strokePath(ui::Drawing::continuousRect(ui::Drawing::strokeInset(QRectF(rect()), 1), 12), QPen(ui::Theme::lineSoft, 1));
    }
};

// The search field's frame: white, radius 8, the border in the focus colour while the field has focus.
class SearchFrame : public QWidget {
public:
    explicit SearchFrame(QLineEdit* field) : field_(field) {
        setFixedSize(200, 34);
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // update() paints later, once the focus change is complete, so paintEvent reads the new
        // hasFocus().
        if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) update();
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.fillPath(ui::Drawing::continuousRect(r, 8), Qt::white);
        p.strokePath(ui::Drawing::continuousRect(ui::Drawing::strokeInset(r, 1), 8),
                     QPen(field_->hasFocus() ? ui::Theme::inkTertiary : ui::Theme::lineControl, 1));
        const qreal side = ui::Glyphs::symbolSide(12);
        ui::Glyphs::paint(p, QStringLiteral("magnifyingglass"), QRectF(12, (height() - side) / 2, side, side), ui::Theme::muted);
    }

private:
    QLineEdit* field_;
};

// The column titles, with the select-all tick box in clean-up mode.
class TitleRow : public Band {
public:
    // Takes over the tick box as a child and places it by hand, centred on (24, 22).
    explicit TitleRow(ui::TickBox* tick) : tick_(tick) {
        setFixedHeight(44);
        tick_->setParent(this);
        // The 16-point box at (16, 14); the tick box's hover ground reaches past it.
        tick_->resize(tick_->sizeHint());
        tick_->move(QPoint(16 + 8, 14 + 8) - QPoint(tick_->width() / 2, tick_->height() / 2));
    }

protected:
    // The band goes first, since it fills the whole ground white and would cover the titles.
    void paintEvent(QPaintEvent* e) override {
        Band::paintEvent(e);
        QPainter p(this);
        p.setFont(ui::Font::system(13, QFont::Medium));
        p.setPen(ui::Theme::inkTertiary);
        // Starts at 16, or at 48 with the tick box shown, the same as
        // DictionaryRow::contentLeft(), so that titles and columns line up.
        qreal x = 16 + (tick_->isVisible() ? 16 + 16 : 0);
        const auto cell = [&](const QString& text, qreal width) {
            p.drawText(QRectF(x, 0, width, height() - 1), Qt::AlignVCenter | Qt::AlignLeft, text);
            x += width + 16;
        };
        cell(QStringLiteral("Words"), DictionaryRow::wordWidth);
        cell(QStringLiteral("Last Used"), DictionaryRow::lastUsedWidth);
        cell(QStringLiteral("Source"), DictionaryRow::sourceWidth);
        // The same sum as for the rows' count column: at width 760 the title ends at 702,
        // right-aligned above the numbers.
        const qreal right = width() - 16 - DictionaryRow::deleteWidth - 16;
        p.drawText(QRectF(x, 0, std::max<qreal>(0, right - x), height() - 1), Qt::AlignVCenter | Qt::AlignRight,
                   QStringLiteral("No of Times Used"));
    }

private:
    ui::TickBox* tick_;
};

}  // namespace

// The rows one under another with a 1-pt line between them, placed by hand: adding rows costs nothing
// for the rows already there, where a box layout would lay every one of them out again.
class DictionaryScreen::RowStack : public QWidget {
public:
    // The row's 59 and the line's 1 make 60, so row i starts at i * 60.
    static constexpr int pitch = DictionaryRow::height + 1;

    // The place comes from the count before the row is added: the third row goes to y 120. The
    // height is set after it is added, 3 * 60 - 1 = 179, with no line below the last row. A widget
    // given a new parent is hidden, hence show().
    void append(DictionaryRow* row) {
        row->setParent(this);
        row->setGeometry(0, int(rows_.size()) * pitch, width(), DictionaryRow::height);
        rows_.append(row);
        setFixedHeight(int(rows_.size()) * pitch - 1);
        row->show();
    }
    const QList<DictionaryRow*>& rows() const { return rows_; }
    QSize sizeHint() const override { return QSize(DictionaryRow::preferredWidth, height()); }

protected:
    void resizeEvent(QResizeEvent* e) override {
        // append() changes the height for each new row; without this test each of those changes
        // would run through the rows already there.
        if (e->oldSize().width() == width()) return;
        for (DictionaryRow* row : rows_) row->resize(width(), DictionaryRow::height);
    }
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        const int first = std::max(1, e->rect().top() / pitch);
        const int last = std::min<int>(int(rows_.size()) - 1, e->rect().bottom() / pitch + 1);
        for (int i = first; i <= last; ++i) p.fillRect(QRect(0, i * pitch - 1, width(), 1), ui::Theme::fillSubtle);
    }

private:
    QList<DictionaryRow*> rows_;
};

namespace {

QWidget* placeholderRow() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 15, 16, 15);
    layout->setSpacing(0);
    // A width of 0 means the cell takes the space left over: it gets no fixed width and a stretch
    // of 1. The inner stretch goes before the blocks to push them right, or after them to keep
    // them left.
    const auto cell = [&](int width, QList<ui::Skeleton*> blocks, Qt::Alignment align) {
        auto* box = new QWidget;
        auto* l = new QHBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(8);
        if (align & Qt::AlignRight) l->addStretch();
        for (auto* b : blocks) l->addWidget(b);
        if (!(align & Qt::AlignRight)) l->addStretch();
        if (width > 0) box->setFixedWidth(width);
        layout->addWidget(box, width > 0 ? 0 : 1);
    };
    cell(210, {new ui::Skeleton(96, 13, 6)}, Qt::AlignLeft);
    cell(150, {new ui::Skeleton(84, 12, 6)}, Qt::AlignLeft);
    cell(200, {new ui::Skeleton(16, 16, 4), new ui::Skeleton(72, 12, 6)}, Qt::AlignLeft);
    cell(0, {new ui::Skeleton(32, 12, 6)}, Qt::AlignLeft);
    cell(40, {new ui::Skeleton(28, 28, 14)}, Qt::AlignRight);
    return row;
}

// Made without a parent, so the caller must put it in a layout, which gives it one.
ui::TextButton* darkButton(const QString& text, QColor fill, int side) {
    return new ui::TextButton({.text = text,
                              .font = ui::Font::system(13, QFont::DemiBold),
                              .color = Qt::white,
                              .fill = fill,
                              .plateRadius = 8,
                              .sidePadding = qreal(side),
                              .height = 34},
                             {ui::InteractiveStyle::Hover::fill, 8, {}});
}

}  // namespace

// The model is borrowed: it has to outlive this screen, which stays connected to it.
DictionaryScreen::DictionaryScreen(DictionaryModel& model, Services services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), screen_(new DictionaryScreenModel(model, &services_.toasts, this)) {
    build();
}

// Here the screen owns the model, and the destructor has to take care of the order in which things
// go.
DictionaryScreen::DictionaryScreen(std::unique_ptr<DictionaryModel> model, Services services, QWidget* parent)
    : QWidget(parent), ownModel_(std::move(model)), services_(std::move(services)),
      screen_(new DictionaryScreenModel(*ownModel_, &services_.toasts, this)) {
    build();
}

// C++ destroys the members after this body but before QWidget deletes its remaining children. Left
// to that, the views would still be there when ownModel_ is gone.
DictionaryScreen::~DictionaryScreen() {
    // The views go before a model of our own does.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void DictionaryScreen::build() {
    setFocusPolicy(Qt::ClickFocus);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(ui::makeScreenTitle(QStringLiteral("Your Dictionary")));

    auto* scroll = ui::pageScroll();
    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(24, 0, 24, 24);
    contentLayout->setSpacing(20);
    auto* card = new Card;
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);
    cardLayout->addWidget(buildToolbar());
    cardLayout->addWidget(buildTitleRow());
    // This container stays for the life of the page; rebuildList() empties and refills its layout,
    // so the card around it is not touched.
    list_ = new QWidget;
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(0);
    cardLayout->addWidget(list_);
    // Made after the toolbar, titles and list, so it starts on top of them.
    new CardEdge(card);
    contentLayout->addWidget(card);
    contentLayout->addStretch();
    scroll->setWidget(content);
    // Must come after setWidget(), which turns the background filling on.
    content->setAutoFillBackground(false);  // the screen's white ground shows through
    root->addWidget(scroll, 1);

    DictionaryModel& m = model();
    // The list goes first: it may make a new "Try again" button, which syncToolbar() then gives
    // its text and enabled state.
    connect(&m, &DictionaryModel::phaseChanged, this, [this] { rebuildList(); syncToolbar(); });
    connect(&m, &DictionaryModel::searchChanged, this, [this] { rebuildList(); syncToolbar(); });
    connect(&m, &DictionaryModel::recentlyAddedChanged, this, &DictionaryScreen::rebuildList);
    // A reload by itself leaves the rows standing and changes just the controls that show it.
    connect(&m, &DictionaryModel::isReloadingChanged, this, &DictionaryScreen::syncToolbar);
    connect(&m, &DictionaryModel::isClearingChanged, this, &DictionaryScreen::syncToolbar);
    connect(&m, &DictionaryModel::lastFailureWasAuthChanged, this, &DictionaryScreen::rebuildList);
    // Ticks are set on the rows already there, so ticking a word does not make the list again.
    connect(screen_, &DictionaryScreenModel::selectionChanged, this, [this] { syncSelection(); syncToolbar(); });
    // The signals tell of later changes only, so the state the model has now is shown by hand.
    rebuildList();
    syncToolbar();
}

QWidget* DictionaryScreen::buildToolbar() {
    auto* bar = new Band;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);

    search_ = new QLineEdit;
    search_->setFrame(false);
    search_->setFont(ui::Font::system(13));
    search_->setPlaceholderText(QStringLiteral("Search words\u2026"));
    search_->setAccessibleName(QStringLiteral("Search words"));
    search_->setStyleSheet(QStringLiteral("background: transparent"));
    searchFrame_ = new SearchFrame(search_);
    ui::FocusRing::drawOver(searchFrame_, search_, 8);
    auto* searchRow = new QHBoxLayout(searchFrame_);
    // The text starts after the magnifier the frame paints: 12 to the glyph, its side, then a gap
    // of 8.
    searchRow->setContentsMargins(12 + int(ui::Glyphs::symbolSide(12)) + 8, 0, 12, 0);
    searchRow->addWidget(search_);
    // Typing reaches the list by way of the model: setSearch() there, then searchChanged back to
    // rebuildList().
    connect(search_, &QLineEdit::textChanged, &model(), &DictionaryModel::setSearch);
    row->addWidget(searchFrame_);

    sort_ = new ToolbarChromeButton({.title = QStringLiteral("Sort"), .bars = {10, 7, 4}, .barsAlignment = Qt::AlignLeft},
                                    QStringLiteral("Sort"));
    filter_ = new ToolbarChromeButton({.title = QStringLiteral("Filter"), .bars = {12, 8, 4}, .barsAlignment = Qt::AlignHCenter},
                                      QStringLiteral("Filter"));
    // Both buttons work alike, so each is paired with the method that builds its menu. The menu is
    // made at the click, which lets its check marks show the sort and filters in force then.
    for (auto [button, build] : {std::pair{sort_, &DictionaryScreen::buildSortMenu},
                                 std::pair{filter_, &DictionaryScreen::buildFilterMenu}}) {
        connect(button, &QAbstractButton::clicked, this, [this, button, build] {
            QMenu* menu = (this->*build)(this);
            // popup() returns at once and the menu is a child of the screen, so without this each
            // click would leave one more menu behind until the screen goes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(button->mapToGlobal(QPoint(0, button->height() + 4)));
        });
        row->addWidget(button);
    }
    refresh_ = new ui::RefreshButton(false, [this] { screen_->reloadList(); });
    row->addWidget(refresh_);
    row->addStretch();

    // This label and the buttons after it share the right end of the bar; syncToolbar() chooses
    // which are shown.
    auto* removing = new QLabel(QStringLiteral("Removing\u2026"));
    removing->setFont(ui::Font::system(13, QFont::Medium));
    QPalette palette = removing->palette();
    palette.setColor(QPalette::WindowText, ui::Theme::inkSubdued);
    removing->setPalette(palette);
    removing_ = removing;
    row->addWidget(removing_);
    removeSelected_ = darkButton(QStringLiteral("Remove selected"), ui::Theme::fillNearBlack, 12);
    connect(removeSelected_, &QAbstractButton::clicked, this, &DictionaryScreen::confirmRemoveSelected);
    row->addWidget(removeSelected_);
    leave_ = new ToolbarChromeButton({.glyph = QStringLiteral("xmark")}, QStringLiteral("Leave Clean up"));
    connect(leave_, &QAbstractButton::clicked, screen_, &DictionaryScreenModel::leaveCleanUp);
    row->addWidget(leave_);
    cleanUp_ = new ToolbarChromeButton({.title = QStringLiteral("Clean up")}, QStringLiteral("Choose words to remove"));
    connect(cleanUp_, &QAbstractButton::clicked, screen_, &DictionaryScreenModel::enterCleanUp);
    row->addWidget(cleanUp_);
    add_ = darkButton(QStringLiteral("Add a word"), ui::Theme::fillNearBlack, 12);
    connect(add_, &QAbstractButton::clicked, this, &DictionaryScreen::openAddWord);
    row->addWidget(add_);
    return bar;
}

// The tick box gets its visibility, state and name from syncSelection(), so the values given here
// are just a start.
QWidget* DictionaryScreen::buildTitleRow() {
    selectAll_ = new ui::TickBox(false, false, [this] { screen_->toggleSelectAll(); });
    titleRow_ = new TitleRow(selectAll_);
    return titleRow_;
}

QMenu* DictionaryScreen::buildSortMenu(QWidget* parent) const {
    auto* menu = new QMenu(parent);
    for (DictionarySort sort : allDictionarySorts) {
        QAction* a = menu->addAction(DictionaryTexts::sortTitle(sort));
        a->setCheckable(true);
        a->setChecked(model().sort() == sort);
        // The current sort too: choosing it queries again.
        connect(a, &QAction::triggered, screen_, [s = screen_, sort] { s->requery(sort, std::nullopt, std::nullopt); });
    }
    return menu;
}

QMenu* DictionaryScreen::buildFilterMenu(QWidget* parent) const {
    auto* menu = new QMenu(parent);
    // Builds one titled group. kind says which place of requery() the chosen value goes to: the
    // second for kinds, the third for sources.
    const auto section = [&](const QString& title, const QList<DictionaryTexts::FilterItem>& items,
                             const std::optional<QString>& current, bool kind) {
        menu->addSection(title);
        for (const auto& item : items) {
            QAction* a = menu->addAction(item.title);
            a->setCheckable(true);
            a->setChecked(current == item.value);
            connect(a, &QAction::triggered, screen_, [s = screen_, value = item.value, kind] {
                if (kind) s->requery(std::nullopt, value, std::nullopt);
                else s->requery(std::nullopt, std::nullopt, value);
            });
        }
    };
    section(QStringLiteral("Kind"), DictionaryTexts::kindFilterItems(), model().kindFilter(), true);
    section(QStringLiteral("Source"), DictionaryTexts::sourceFilterItems(), model().sourceFilter(), false);
    return menu;
}

// The dialog deletes itself on closing, so the returned pointer holds just until then.
QWidget* DictionaryScreen::openAddWord() {
    auto* words = new AddWordModel(model(), &services_.toasts, services_.defaults, services_.track);
    auto* dialog = new AddWordDialog(words, QString());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    ui::SheetHost::present(window(), dialog, AddWordDialog::title());
    return dialog;
}

// Gives the rows built so far, which may be fewer than the visible words while batches are still
// to come; with no stack the list is empty.
QList<DictionaryRow*> DictionaryScreen::rows() const { return stack_ ? stack_->rows() : QList<DictionaryRow*>(); }

QString DictionaryScreen::removeSelectedText() const { return removeSelected_->label().text; }

// With no message label on the page the cast gives null and the answer is an empty string.
QString DictionaryScreen::listMessage() const {
    if (auto* label = qobject_cast<ui::TextLabel*>(message_.data())) return label->block().text();
    return {};
}

void DictionaryScreen::rebuildList() {
    // The rows are made anew (a word removed, say): the keyboard goes to the row now in the place of the
    // one it was on, else to the one before, else to the page's first control.
    const ui::KeyboardPlace keyboard(list_);
    // The pointers to the old widgets are dropped before the widgets are deleted below, so later
    // code finds null or an empty map, not dead rows.
    rows_.clear();
    tryAgain_ = nullptr;
    unbuilt_.clear();
    stack_ = nullptr;
    // A batch may still wait in the event loop for the old list. If it was set up at 3 and this
    // makes it 4, it finds the difference and builds nothing.
    ++listGeneration_;
    // takeAt() hands the item over, but a layout item does not own its widget, so both are
    // deleted.
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const DictionaryModel& m = model();
    const auto& phase = m.phase();
    // Puts one text in the list and returns the layout around it, so that the failed case can add
    // its button below.
    const auto message = [this](const QString& text) {
        auto* label = new ui::TextLabel(ui::TextBlock(text, ui::Font::system(13)), ui::Theme::inkSubdued);
        label->setContentsMargins(16, 28, 16, 28);
        auto* box = new QWidget;
        auto* l = new QVBoxLayout(box);
        l->setContentsMargins(16, 28, 16, 28);
        l->setSpacing(4);
        l->addWidget(label);
        message_ = label;
        listLayout_->addWidget(box);
        return l;
    };
    switch (phase.kind) {
    case DictionaryModel::Phase::Kind::idle:
    case DictionaryModel::Phase::Kind::loading:
        for (int i = 0; i < 4; ++i) listLayout_->addWidget(placeholderRow());
        break;
    case DictionaryModel::Phase::Kind::failed: {
        QVBoxLayout* box = message(phase.message);
        // After a failed sign-in check the message stands alone, with no button to retry;
        // tryAgain_ then stays null.
        if (!m.lastFailureWasAuth()) {
            tryAgain_ = darkButton(QStringLiteral("Try again"), ui::Theme::ink, 18);
            connect(tryAgain_, &QAbstractButton::clicked, screen_, &DictionaryScreenModel::retry);
            box->addWidget(tryAgain_, 0, Qt::AlignLeft);
        }
        break;
    }
    case DictionaryModel::Phase::Kind::loaded: {
        const auto visible = m.visibleWords();
        // The text depends on the search, so a search with no match can read differently from an
        // empty dictionary.
        if (visible.isEmpty()) {
            message(DictionaryTexts::emptyMessage(m.search()));
            break;
        }
        // Just the words are set aside here; buildSomeRows() makes the rows once the empty stack
        // is in the layout.
        unbuilt_ = visible;
        stack_ = new RowStack;
        listLayout_->addWidget(stack_);
        break;
    }
    }
    // Reparented widgets start hidden; they show with the list (at once when it is on screen).
    for (int i = 0; i < listLayout_->count(); ++i)
        if (QWidget* w = listLayout_->itemAt(i)->widget()) w->show();
    // buildSomeRows() ends its batch with relayoutFrom() itself, so the other cases call it here.
    if (stack_) buildSomeRows();
    else relayoutFrom(list_);
    // New rows are born with the right ticks, but the select-all box still has to follow the new
    // set of visible words.
    syncSelection();
    // Waits until the first batch stands, so that there are rows for the keyboard to go to.
    keyboard.restore(this);
}

void DictionaryScreen::buildSomeRows() {
    // A batch a turn of the event loop: thousands of rows at once would hold the window still.
    const qsizetype count = std::min<qsizetype>(rowsPerTurn, unbuilt_.size());
    for (qsizetype i = 0; i < count; ++i) {
        // w refers into unbuilt_, which is cut below, so onDelete keeps a copy of the word and
        // onToggleSelected a copy of its id.
        const DictionaryWord& w = unbuilt_[i];
        auto* row = new DictionaryRow(w, screen_->isSelecting(), screen_->selection().contains(w.id));
        // A click leaves the keyboard where it was (on the page, say): it goes to the Remove pressed, so
        // that once the word has gone it moves on to the next row's, beside where the user was, not the first.
        row->onDelete = [this, w, row] {
            row->deleteButton()->setFocus(Qt::OtherFocusReason);
            confirmRemove(w);
        };
        row->onToggleSelected = [this, id = w.id] { screen_->toggleSelection(id); };
        // Kept twice: by id here, for syncSelection() to find a row's word in the selection, and
        // in list order in the stack.
        rows_.insert(w.id, row);
        stack_->append(row);
    }
    // Removed after the loop, as the loop's index and w both count on unbuilt_ staying as it is.
    unbuilt_.remove(0, count);
    relayoutFrom(list_);
    if (unbuilt_.isEmpty()) return;
    // A delay of 0 lets waiting events, such as input and painting, have their turn first. With
    // this as context, the timer's call is dropped if the screen goes.
    QTimer::singleShot(0, this, [this, generation = listGeneration_] {
        if (generation == listGeneration_) buildSomeRows();
    });
}

void DictionaryScreen::relayoutFrom(QWidget* changed) {
    // Qt passes a child's new size up only through visible widgets. While the page waits behind another
    // one, the card and the scroll area would keep the sizes of controls since hidden (the page then
    // comes forward wider than the window and cut off), so every layout up to the page starts over.
    for (QWidget* w = changed; w; w = w->parentWidget()) {
        if (QLayout* l = w->layout()) l->invalidate();
        // The page itself is included, then the walk stops: layouts above it are not touched.
        if (w == this) break;
    }
}

// Reaches the rows built so far; those of later batches read the same state when they are made.
void DictionaryScreen::syncSelection() {
    for (auto it = rows_.cbegin(); it != rows_.cend(); ++it)
        it.value()->setSelectionState(screen_->isSelecting(), screen_->selection().contains(it.key()));
    // All visible words ticked turns the box into "Deselect all"; otherwise it offers "Select
    // all", also while the selection is mixed.
    const bool all = screen_->allVisibleSelected();
    selectAll_->setVisible(screen_->isSelecting());
    selectAll_->setState(all, screen_->isSelectionMixed());
    selectAll_->setAccessibleName(all ? QStringLiteral("Deselect all") : QStringLiteral("Select all"));
    // The titles are painted, not laid out: they move by 32 when the box comes or goes, which
    // needs a repaint.
    titleRow_->update();
}

void DictionaryScreen::syncToolbar() {
    // "Clean up" and "Leave Clean up" trade places: the keyboard moves on to what stands there now.
    const ui::KeyboardPlace keyboard(removing_->parentWidget());
    // One value decides between the label, the clean-up pair and the offer, so no two of these
    // groups show at once. "Add a word" goes by isSelecting() instead.
    const auto area = screen_->cleanUpArea();
    using A = DictionaryScreenModel::CleanUpArea;
    removing_->setVisible(area == A::removing);
    removeSelected_->setVisible(area == A::selecting);
    leave_->setVisible(area == A::selecting);
    cleanUp_->setVisible(area == A::offer);
    add_->setVisible(!screen_->isSelecting());
    const qsizetype n = screen_->selectedWords().size();
    // label() is changed as a copy and set back whole. With nothing ticked the button stays in its
    // place, greyed and disabled.
    auto label = removeSelected_->label();
    label.text = DictionaryTexts::removeSelectedTitle(n);
    label.fill = n > 0 ? ui::Theme::fillNearBlack : ui::Theme::muted;
    removeSelected_->setLabel(label);
    removeSelected_->setEnabled(n > 0);
    removeSelected_->setAccessibleName(DictionaryTexts::removeSelectedAccessibleName(n));
    refresh_->setBusy(model().isReloading());
    // Buttons that come and go change the width the bar needs, even while the page is hidden.
    relayoutFrom(removing_->parentWidget());
    // Exists just after a failure that offers a retry. It is disabled during the reload, so it
    // cannot be pressed a second time meanwhile.
    if (tryAgain_) {
        auto l = tryAgain_->label();
        l.text = model().isReloading() ? QStringLiteral("Trying\u2026") : QStringLiteral("Try again");
        tryAgain_->setLabel(l);
        tryAgain_->setEnabled(!model().isReloading());
    }
    // Comes after the visibility and enabled changes, as the keyboard can only go to a control
    // that is shown and enabled.
    keyboard.restore(this);
}

// The answer comes later, when the row or the page may be gone: the word is copied, and the
// guarded pointer turns null if screen_ is deleted.
void DictionaryScreen::confirmRemove(const DictionaryWord& word) {
    ui::ConfirmDialog::present(window(), DictionaryTexts::confirmRemoveWordTitle(word.word),
                              DictionaryTexts::confirmRemoveWordMessage(word.word), QStringLiteral("Remove"), true,
                              [s = QPointer(screen_), word] {
                                  if (s) s->removeWord(word);
                              });
}

void DictionaryScreen::confirmRemoveSelected() {
    // The count serves the wording of the question. No words are handed over, so the removal goes
    // by what screen_ holds when the user agrees.
    const qsizetype n = screen_->selectedWords().size();
    ui::ConfirmDialog::present(window(), DictionaryTexts::confirmRemoveSelectedTitle(n),
                              DictionaryTexts::confirmRemoveSelectedMessage(n), QStringLiteral("Remove"), true,
                              [s = QPointer(screen_)] {
                                  if (s) s->confirmRemoveSelected();
                              });
}

void DictionaryScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(ui::Drawing::continuousRect(rect(), 20), Qt::white);
}

void DictionaryScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Refreshes when the program brings the page forward. Spontaneous shows come from the window
    // system, as when a minimised window returns, and do not ask the model again.
    if (!e->spontaneous()) model().refresh();
}

void DictionaryScreen::keyPressEvent(QKeyEvent* e) {
    // Escape is taken even when there is no clean-up to leave, so it does not go on to the parent
    // widget.
    if (e->key() == Qt::Key_Escape) {
        if (screen_->isSelecting()) screen_->leaveCleanUp();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Qt passes a mouse press that a child ignores up to its parent, which is how clicks on the page's
// empty parts arrive here.
void DictionaryScreen::mousePressEvent(QMouseEvent* e) {
    // A click that no control takes ends the search field's focus.
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(e);
}

}  // namespace orvelle::dictionary
