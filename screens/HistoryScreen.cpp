/*
 * Draws the history page and keeps it in step with the view model. On each signal, follow()
 * compares the view model's face with the one on show, has buildFace() replace the widgets if they
 * differ or the list model is new, and then lets presentDialogs() open a waiting confirmation.
 * Records are loaded when the widget is shown, not when it is constructed. Button presses and
 * dialog answers go back to the view model, whose signals lead to follow() again.
 */
#include "screens/HistoryScreen.h"

#include "screens/HistoryListView.h"
#include "screens/HistoryToolbar.h"
#include "ui/PageScroll.h"
#include "ui/ScreenTitle.h"
#include "ui/Drawing.h"
#include "ui/ConfirmDialog.h"
#include "ui/Font.h"
#include "ui/KeyboardPlace.h"
#include "ui/Skeleton.h"
#include "ui/TextButton.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"

#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace orvelle::screens {

using Face = HistoryScreenTexts::Face;

namespace {


// The white card of the loading and notice faces: radius 18 with a soft shadow.
class WhiteCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // These insets have to equal shadowRoom, which the cards use as layout margins, so that
        // content starts at the painted edge. A widget of 412 by 112 gives a card of 400 by 100 at
        // (6, 4).
        const QRectF card = QRectF(rect()).adjusted(6, 4, -6, -8);
        ui::Drawing::drawShadow(p, card, 18, ui::Drawing::Shadow{ui::Theme::shadow, 5, QPointF(0, 2)});
        p.fillPath(ui::Drawing::continuousRect(card, 18), Qt::white);
    }
};

// Room around a card for its shadow.
constexpr QMargins shadowRoom{6, 4, 6, 8};

QWidget* loadingCard() {
    auto* card = new WhiteCard;
    card->setAccessibleName(QStringLiteral("Opening your history"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(shadowRoom);
    column->setSpacing(0);
    for (int n = 0; n < 4; ++n) {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(22, 16, 22, 16);
        h->setSpacing(16);
        auto* bars = new QVBoxLayout;
        bars->setSpacing(8);
        bars->addWidget(new ui::Skeleton(n % 2 == 0 ? 260 : 190, 13, 6));
        bars->addWidget(new ui::Skeleton(96, 11, 6));
        h->addLayout(bars);
        h->addStretch(1);
        h->addWidget(new ui::Skeleton(28, 28, 14), 0, Qt::AlignTop);
        column->addWidget(row);
        if (n < 3) {
            auto* line = new QWidget;
            line->setFixedHeight(1);
            // A plain QWidget child paints no background by default; without this the palette
            // colour set below would not show.
            line->setAutoFillBackground(true);
            QPalette pal = line->palette();
            pal.setColor(QPalette::Window, ui::Theme::lineFaint);
            line->setPalette(pal);
            column->addWidget(line);
        }
    }
    return card;
}

QWidget* noticeCard(const HistoryScreenTexts::Notice& notice) {
    auto* card = new WhiteCard;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(shadowRoom + QMargins(22, 22, 22, 22));
    column->setSpacing(6);
    column->addWidget(new ui::TextLabel(ui::TextBlock(notice.title, ui::Font::system(15, QFont::DemiBold)), ui::Theme::ink));
    column->addWidget(new ui::TextLabel(ui::TextBlock(notice.message, ui::Font::system(13.5), 4), ui::Theme::inkSecondary));
    return card;
}

// The list card: grey 250 under its content, clipped to radius 12, with a border over everything.
class ListCard : public QWidget {
public:
    // No layout manages the border: resizeEvent() sizes it and childEvent() keeps it on top. It
    // covers the whole card, so it must let the mouse through or the rows would get no clicks.
    ListCard() {
        border_ = new Border(this);
        border_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), ui::Theme::fillCard);
    }
    void resizeEvent(QResizeEvent*) override {
        border_->setGeometry(rect());
        border_->raise();
    }
    void childEvent(QChildEvent* e) override {
        QWidget::childEvent(e);
        // A new child is stacked above its siblings and would hide the border. The null check is
        // needed because the border's own arrival is reported here while its constructor runs,
        // before border_ is set.
        if (e->added() && border_) border_->raise();
    }

private:
    class Border : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        // Rounds the card by painting over its square corners instead of masking the children, so
        // it fits only a white page. The line's radius of 11.5 is the outer 12 less half of its
        // width of 1.
        void paintEvent(QPaintEvent* e) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setClipRect(e->rect());
            const QPainterPath shape = ui::Drawing::continuousRect(rect(), 12);
            QPainterPath outside;
            outside.addRect(rect());
            p.fillPath(outside.subtracted(shape), Qt::white);  // the page's white beyond the corners
            p.strokePath(ui::Drawing::continuousRect(ui::Drawing::strokeInset(rect(), 1), 11.5), QPen(ui::Theme::lineSoft, 1));
        }
    };
    Border* border_ = nullptr;
};

}  // namespace

HistoryScreen::HistoryScreen(HistoryScreenModel& model, HistoryScreenTexts::LanguageName languages,
                                   ApplicationIcons& icons, QWidget* parent)
    : QWidget(parent), model_(model), languages_(std::move(languages)), icons_(icons) {
    setFocusPolicy(Qt::ClickFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(ui::makeScreenTitle(QStringLiteral("History")));

    scroll_ = ui::pageScroll();
    auto* inner = new QWidget;
    inner->setAutoFillBackground(false);
    content_ = new QVBoxLayout(inner);
    // The cards keep room for their shadow inside their own widget, so 24 - 6 leaves 18 here and
    // the painted edge lands 24 from the side.
    content_->setContentsMargins(24 - shadowRoom.left(), 0, 24 - shadowRoom.right(), 24);
    content_->setSpacing(20);
    // Takes the spare height below the face; buildFace() inserts at index 0 to stay above it.
    content_->addStretch(1);
    scroll_->setWidget(inner);
    inner->setAutoFillBackground(false);  // setWidget turns it on; the page's white shows through
    column->addWidget(scroll_, 1);

    connect(&model_, &HistoryScreenModel::stateChanged, this, &HistoryScreen::follow);
    connect(&model_, &HistoryScreenModel::modelChanged, this, [this] {
        // Comparing faces is not enough here: list can follow list although the list model behind
        // it is another one, so a rebuild is forced.
        built_ = false;
        follow();
    });
    follow();
}

// Also runs when a minimised window comes back. As hideEvent() did not end that visit,
// prepareModel() then keeps the list model it has.
void HistoryScreen::showEvent(QShowEvent*) { model_.prepareModel(); }

void HistoryScreen::hideEvent(QHideEvent* event) {
    // A minimised window keeps the screen as it was; another destination or a closed window ends it.
    if (!event->spontaneous()) model_.disappear();
}

// Runs for every change of state, so the widgets are kept while the face stays the same; otherwise
// a mere tick or focus change would rebuild the list.
void HistoryScreen::follow() {
    if (!built_ || model_.face() != shown_) buildFace();
    presentDialogs();
}

void HistoryScreen::buildFace() {
    // A new face (the list after the loading card, say): the keyboard goes on to its first control.
    const ui::KeyboardPlace keyboard(this);
    built_ = true;
    shown_ = model_.face();
    if (face_) {
        // The old face may be the sender of what brought us here: take it out now, free it later.
        face_->hide();
        content_->removeWidget(face_);
        face_->deleteLater();
    }
    // The accessors hand these out, so they are cleared until the new face sets its own; the old
    // widgets are about to be deleted.
    face_ = nullptr;
    list_ = nullptr;
    toolbar_ = nullptr;
    header_ = nullptr;
    startOver_ = nullptr;
    auto* face = new QWidget;
    auto* v = new QVBoxLayout(face);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    if (shown_ == Face::loading) {
        v->addWidget(loadingCard());
    } else if (shown_ == Face::list) {
        auto* card = new ListCard;
        auto* stack = new QVBoxLayout(card);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        toolbar_ = new HistoryToolbar(model_);
        header_ = new HistoryColumnHeader(model_);
        list_ = new HistoryListView(model_, languages_, icons_);
        stack->addWidget(toolbar_);
        stack->addWidget(header_);
        stack->addWidget(list_);
        // This card paints right up to its edges and has no shadow, so the same 6 are added
        // outside to line it up with the other cards.
        v->setContentsMargins(shadowRoom.left(), 0, shadowRoom.right(), 0);
        v->addWidget(card);
    } else {
        const auto cause = model_.model() ? model_.model()->phase().cause : storage::HistoryStoreError::Cause::unknown;
        // Any face but loading and list ends up here, and the result is dereferenced at once:
        // notice() must have an entry for each of them.
        const auto notice = *HistoryScreenTexts::notice(shown_, cause);
        v->addWidget(noticeCard(notice));
        if (notice.offersStartOver) {
            ui::TextButton::Label label;
            label.text = QStringLiteral("Start a new history");
            label.font = ui::Font::system(13);
            label.color = ui::Theme::ink;
            auto* button = new ui::TextButton(label, ui::InteractiveStyle{ui::InteractiveStyle::Hover::ghost, 8, QMargins(6, 4, 6, 4)});
            connect(button, &QAbstractButton::clicked, this, [this] { model_.askToStartOver(); });
            // The card's widget already ends 8 below its painted edge, so 22 more make a gap of
            // 30.
            v->addSpacing(30 - shadowRoom.bottom());
            auto* h = new QHBoxLayout;
            h->setContentsMargins(shadowRoom.left(), 0, 0, 0);
            h->addWidget(button);
            h->addStretch(1);
            v->addLayout(h);
            startOver_ = button;
        }
    }
    content_->insertWidget(0, face);
    face->show();  // now, not on the layout's next turn, so the keyboard can go to it
    face_ = face;
    keyboard.restore(this);
}

// Opens the dialog for a pending question, one at a time. While a dialog exists, further calls
// return early, which matters because every state change leads here. Title and count are taken
// when it opens and do not follow later changes.
void HistoryScreen::presentDialogs() {
    if (dialog_) return;
    const auto present = [this](Asking asking, const HistoryScreenTexts::Confirmation& c, std::function<void()> confirm,
                                std::function<void()> dismiss) {
        asking_ = asking;
        dialog_ = ui::ConfirmDialog::present(window(), c.title, c.message, c.confirmTitle, true, std::move(confirm));
        // However the dialog closes, this dismissal runs; it does nothing if confirming has
        // already cleared the question. For a single deletion the confirm callback has to run
        // first, since dismissDelete() drops the record that confirmDelete() needs.
        connect(dialog_, &QDialog::finished, this, [this, dismiss = std::move(dismiss)] {
            asking_ = Asking::none;
            dismiss();
        });
    };
    if (const auto& record = model_.confirmingDelete())
        present(Asking::deleteOne, HistoryScreenTexts::deleteOne(record->kind), [this] { model_.confirmDelete(); },
                [this] { model_.dismissDelete(); });
    else if (model_.isConfirmingRemoveSelected())
        present(Asking::removeSelected, HistoryScreenTexts::removeSelected(qsizetype(model_.selectedRecords().size())),
                [this] { model_.confirmRemoveSelected(); }, [this] { model_.dismissRemoveSelected(); });
    else if (model_.isConfirmingStartOver())
        present(Asking::startOver, HistoryScreenTexts::startOver(model_.model()->phase().cause),
                [this] { model_.confirmStartOver(); }, [this] { model_.dismissStartOver(); });
}

void HistoryScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(ui::Drawing::continuousRect(rect(), 20), Qt::white);
}

void HistoryScreen::keyPressEvent(QKeyEvent* e) {
    // Escape is used up only if it ended clean-up mode; otherwise it goes to the base class, which
    // lets it travel on to the parent.
    if (e->key() == Qt::Key_Escape && model_.escape()) return;
    QWidget::keyPressEvent(e);
}

void HistoryScreen::mousePressEvent(QMouseEvent* e) {
    model_.setSearchFocused(false);
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(e);
}

}  // namespace orvelle::screens
