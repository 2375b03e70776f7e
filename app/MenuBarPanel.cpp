/*
 * Builds the tray panel once in its constructor and afterwards only updates the parts that change.
 * Changes in the statistics and history models lead to refresh, changes in update state to
 * rebuildUpdateRow, and a new shortcut to showShortcut. The history model is not made until
 * refreshOnShow first runs, so refresh has to cope without one. Opening the window and quitting
 * are left to the two callbacks given by the owner.
 */
#include "app/MenuBarPanel.h"

#include "app/WindowCentrer.h"
#include "identity/Wordmark.h"
#include "identity/SignInArt.h"
#include "input/shortcut/ShortcutKeys.h"
#include "services/UsageStats.h"
#include "ui/Drawing.h"
#include "ui/Font.h"
#include "ui/InfoHintLayer.h"
#include "ui/InfoMark.h"
#include "ui/TextButton.h"
#include "ui/Theme.h"
#include "updates/UpdateMenuRow.h"
#include "updates/UpdateNotice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace orvelle::app {

namespace {

// Wrapping is off unless asked for: the one-line history text is shortened by refresh instead,
// while captions and the footer may run over several lines.
QLabel* text(const QString& content, qreal size, QFont::Weight weight, QColor colour, QWidget* parent,
             bool wraps = false) {
    auto* label = new QLabel(content, parent);
    label->setFont(ui::Font::system(size, weight));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    label->setWordWrap(wraps);
    return label;
}

ui::TextButton* ghost(const QString& title, qreal size, QWidget* parent) {
    ui::TextButton::Label label;
    label.text = title;
    label.font = ui::Font::system(size);
    label.color = ui::Theme::inkStrong;
    ui::InteractiveStyle style;
    style.hover = ui::InteractiveStyle::Hover::ghost;
    style.radius = 8;
    style.padding = QMargins(6, 4, 6, 4);
    return new ui::TextButton(label, style, parent);
}

// A card: a continuous rounded rectangle with a fill, an optional inside border and an optional shadow.
class Card : public QWidget {
public:
    Card(QColor fill, std::optional<QColor> border, ui::Drawing::Shadow shadow, QWidget* parent)
        : QWidget(parent), fill_(fill), border_(border), shadow_(shadow) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        // A shadow colour with no alpha means no shadow, so the drawing is skipped.
        if (shadow_.color.alpha() > 0) ui::Drawing::drawShadow(p, r, 12, shadow_);
        p.fillPath(ui::Drawing::continuousRect(r, 12), fill_);
        if (border_) {
            p.setPen(QPen(*border_, 1));
            // The border's radius is 11.5 against the fill's 12, less by half the pen's width, so
            // that the inset stroke follows the card's corner.
            p.drawPath(ui::Drawing::continuousRect(ui::Drawing::strokeInset(r, 1), 11.5));
        }
    }

private:
    QColor fill_;
    std::optional<QColor> border_;
    ui::Drawing::Shadow shadow_;
};

class Mark : public QWidget {
public:
    using QWidget::QWidget;
    // A bare QWidget has no size hint of its own; this one makes the header layout reserve room
    // for the mark.
    QSize sizeHint() const override { return {24, 18}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        identity::SignInArt::paint(p, QStringLiteral("OrvelleMark"), QRectF(0, 0, 24, 18.3));
    }
};

}  // namespace

// Both callbacks are run without a check when a button is clicked, so each must hold something
// callable.
MenuBarPanel::MenuBarPanel(AppModel& model, std::function<void()> openWindow, std::function<void()> quit,
                                 QWidget* parent)
    : QWidget(parent), model_(model), openWindow_(std::move(openWindow)), quit_(std::move(quit)) {
    setObjectName(QStringLiteral("menuBarPanel"));
    setFixedWidth(width);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(16);

    // Header: the mark and wordmark, the hold-to-speak hint.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(2, 2, 2, 14);
    auto* brand = new QHBoxLayout;
    brand->setSpacing(8);
    brand->addWidget(new Mark(this));
    brand->addWidget(new identity::Wordmark(18, ui::Theme::fillDark, this));
    header->addLayout(brand);
    header->addStretch(1);
    auto* hint = new Card(ui::Theme::fillSubtle, std::nullopt, {}, this);
    auto* hintRow = new QHBoxLayout(hint);
    hintRow->setContentsMargins(8, 5, 8, 5);
    hintRow->setSpacing(4);
    hintRow->addWidget(text(QStringLiteral("Hold"), 12.5, QFont::Normal, ui::Theme::inkGrey, hint));
    toSpeak_ = text(QStringLiteral("to speak"), 12, QFont::Medium, ui::Theme::inkGrey, hint);
    hintRow->addWidget(toSpeak_);
    hintRow_ = hintRow;
    header->addWidget(hint);
    stack->addLayout(header);
    header_ = header;
    brand_ = brand;
    // Has to come after toSpeak_, hintRow_ and header_ are set and the header is in the panel's
    // layout, since showShortcut uses them all to measure the fit.
    showShortcut();
    connect(&model_.pushToTalk(), &input::PushToTalk::shortcutChanged, this, &MenuBarPanel::showShortcut);

    // Time saved.
    auto* middle = new QVBoxLayout;
    middle->setSpacing(20);
    // The figure and caption start empty and get their text from the refresh call at the end of
    // the constructor.
    auto* saved = new Card(ui::Theme::fillHover, std::nullopt, {ui::Theme::shadowCard, 0.5, QPointF(0, 2)}, this);
    auto* savedColumn = new QVBoxLayout(saved);
    savedColumn->setContentsMargins(16, 16, 16, 16);
    savedColumn->setSpacing(0);
    figure_ = text({}, 32, QFont::Medium, ui::Theme::inkStrong, saved);
    caption_ = text({}, 12, QFont::Normal, ui::Theme::inkSubdued, saved, true);
    savedColumn->addWidget(figure_);
    savedColumn->addWidget(caption_);
    middle->addWidget(saved);

    // History.
    auto* historyHeader = new QHBoxLayout;
    historyHeader->setSpacing(4);
    historyHeader->addWidget(text(QStringLiteral("History"), 16, QFont::Normal, ui::Theme::inkStrong, this));
    historyHeader->addWidget(new ui::InfoMark(historyHint, this), 0, Qt::AlignVCenter);
    historyHeader->addStretch(1);
    auto* viewAll = ghost(QStringLiteral("View All"), 12, this);
    connect(viewAll, &QAbstractButton::clicked, this, [this] { openWindow_(); });
    historyHeader->addWidget(viewAll);
    middle->addLayout(historyHeader);
    auto* card = new Card(Qt::white, ui::Theme::lineSoft, {}, this);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(16, 16, 16, 16);
    cardColumn->setSpacing(12);
    recent_ = text({}, 14, QFont::Normal, ui::Theme::inkStrong, card);
    // A label that does not wrap asks for its whole text as minimum width. Lowering it to 1 lets
    // the layout squeeze the label instead of letting a long line press against the panel's fixed
    // width.
    recent_->setMinimumWidth(1);
    cardColumn->addWidget(recent_);
    lastDictation_ = text(QStringLiteral("Last dictation"), 12, QFont::Normal, ui::Theme::inkFaint, card);
    cardColumn->addWidget(lastDictation_);
    auto* rule = new QWidget(card);
    rule->setFixedHeight(1);
    // Without this the one-pixel widget would not paint its palette colour, and the dividing line
    // would not be seen.
    rule->setAutoFillBackground(true);
    QPalette rp = rule->palette();
    rp.setColor(QPalette::Window, ui::Theme::lineSoft);
    rule->setPalette(rp);
    cardColumn->addWidget(rule);
    footer_ = text({}, 12, QFont::Normal, ui::Theme::inkSubdued, card, true);
    cardColumn->addWidget(footer_);
    middle->addWidget(card);
    stack->addLayout(middle);

    // Update row.
    updateSlot_ = new QWidget(this);
    // Giving the layout its widget installs it there, which is why the pointer is not kept and the
    // next line reaches it through layout().
    new QVBoxLayout(updateSlot_);
    updateSlot_->layout()->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(updateSlot_);

    // Commands.
    auto* commands = new QHBoxLayout;
    commands->setContentsMargins(4, 0, 4, 2);
    auto* open = ghost(QStringLiteral("Open Orvelle"), 15, this);
    open->setObjectName(QStringLiteral("openOrvelle"));
    connect(open, &QAbstractButton::clicked, this, [this] { openWindow_(); });
    commands->addWidget(open);
    commands->addStretch(1);
    auto* right = new QHBoxLayout;
    right->setSpacing(14);
    auto* settingsButton = ghost(QStringLiteral("Settings"), 15, this);
    connect(settingsButton, &QAbstractButton::clicked, this, [this] { openWindow_(); });
    auto* quitButton = ghost(QStringLiteral("Quit"), 15, this);
    quitButton->setObjectName(QStringLiteral("quit"));
    connect(quitButton, &QAbstractButton::clicked, this, [this] { quit_(); });
    right->addWidget(settingsButton);
    right->addWidget(quitButton);
    commands->addLayout(right);
    stack->addLayout(commands);

    // A build that cannot check (no key to check with, not run from an install) offers no check.
    if (model_.updater() && model_.updater()->canCheck()) {
        // Decided once, while the panel is built; the row is not added or removed later.
        checkRow_ = new QWidget(this);
        auto* checkLayout = new QHBoxLayout(checkRow_);
        checkLayout->setContentsMargins(0, 10, 0, 0);
        auto* check = ghost(QStringLiteral("Check for updates"), 12, checkRow_);
        check->setObjectName(QStringLiteral("checkForUpdates"));
        connect(check, &QAbstractButton::clicked, this, &MenuBarPanel::checkForUpdates);
        checkLayout->addWidget(check);
        checkLayout->addStretch(1);
        stack->addWidget(checkRow_);
    }

    connect(&model_.stats(), &services::StatsModel::phaseChanged, this, &MenuBarPanel::refresh);
    connect(&model_, &AppModel::updateStageChanged, this, &MenuBarPanel::rebuildUpdateRow);
    connect(&model_, &AppModel::lastUpdateDecisionChanged, this, &MenuBarPanel::rebuildUpdateRow);
    auto* visibility = new WindowVisibility([this] { refreshOnShow(); }, this);
    visibility->observe(this);
    // The signals connected above report only later changes, so the first state is filled in by
    // hand here.
    rebuildUpdateRow();
    refresh();
    // The hover hints of the panel's info marks are drawn over the whole panel.
    ui::InfoHintLayer::install(this);
}

MenuBarPanel::~MenuBarPanel() = default;

// Tries four forms from roomiest to tightest and stops at the first that fits: with "to speak" at
// 20 and then 16.5, then without it at 20 and 16.5. If none fits, the last one stays. Each try
// puts the real widgets in place and measures them.
void MenuBarPanel::showShortcut() {
    const QMargins m = layout()->contentsMargins();
    const auto fits = [&] {
        // The header keeps the hint's earlier size until the hint says it changed.
        hintRow_->invalidate();
        hintRow_->parentWidget()->updateGeometry();
        header_->invalidate();
        // The room is the panel's width less its left and right margins; the header's own margins
        // are already part of its size hint.
        return header_->sizeHint().width() <= width - m.left() - m.right();
    };
    // "Hold", the caps and "to speak" beside the brand, the caps 20 high (their names set at 12 pixels)
    // where they fit and the card's 16.5 otherwise; a long shortcut drops "to speak".
    for (const bool toSpeak : {true, false}) {
        for (const qreal height : {20.0, 16.5}) {
            // Deleting the widget also takes it out of the row, so "Hold" is again at index 0 and
            // the new caps go in at index 1, before "to speak".
            delete keys_;
            keys_ = new input::ShortcutKeys(model_.dictationShortcut(), height, {}, false);
            hintRow_->insertWidget(1, keys_);
            toSpeak_->setVisible(toSpeak);
            if (fits()) return;
        }
    }
}

// Zero and negative counts give the invitation. 1 gives "1 time" and 2 gives "2 times".
QString MenuBarPanel::footerText(int count) {
    if (count <= 0) return QStringLiteral("Your dictations will be listed here.");
    return QStringLiteral("You've written ") + QString::number(count) + QStringLiteral(" time") +
           (count == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" with Orvelle.");
}

// Gives "saved on … words" only when both the figures and their word text are there; otherwise the
// model's placeholder is used.
QString MenuBarPanel::statsCaption(const services::StatsModel& stats) {
    if (const auto figures = stats.stats()) {
        if (const auto words = figures->wordsText()) return QStringLiteral("saved on ") + *words + QStringLiteral(" words");
    }
    return stats.placeholderText();
}

// Empty for a missing model, for one that has not finished loading and for an empty list. The
// records need not be sorted: timestamps 10, 30, 20 give the second record, and of equal latest
// ones the first in the list wins.
std::optional<storage::HistoryRecord> MenuBarPanel::mostRecent(const storage::HistoryListModel* recents) {
    if (!recents || recents->phase().kind != storage::HistoryListModel::Phase::Case::loaded) return std::nullopt;
    const auto& records = recents->phase().records;
    // max_element returns end() for an empty list, which must not be dereferenced.
    if (records.empty()) return std::nullopt;
    return *std::max_element(records.begin(), records.end(),
                             [](const storage::HistoryRecord& a, const storage::HistoryRecord& b) { return a.timestamp < b.timestamp; });
}

// Counts as 0 until the list is loaded, so the footer shows its invitation during loading as well
// as for an empty history.
int MenuBarPanel::recordCount(const storage::HistoryListModel* recents) {
    if (!recents || recents->phase().kind != storage::HistoryListModel::Phase::Case::loaded) return 0;
    return static_cast<int>(recents->phase().records.size());
}

void MenuBarPanel::loadRecents() {
    // Made on the first call and then kept. The user's store is passed only if the state is
    // signedIn and a user is present; otherwise the model gets a null store.
    if (!recents_) {
        const auto user = model_.auth().currentUser();
        const bool signedIn = model_.auth().state().kind == identity::AuthStore::State::Kind::signedIn;
        recents_ = std::make_unique<storage::HistoryListModel>(signedIn && user ? model_.historyStore(user->id) : nullptr);
        // Connected before loadIfNeeded below, so that a phase change made by that call already
        // reaches refresh.
        connect(recents_.get(), &storage::HistoryListModel::phaseChanged, this, &MenuBarPanel::refresh);
    }
    model_.stats().refresh();
    recents_->loadIfNeeded();
}

// The first showing makes the history model and loads it if needed. Later ones call load()
// outright, so dictations made since the last showing can appear.
void MenuBarPanel::refreshOnShow() {
    if (!recents_) {
        loadRecents();
        return;
    }
    model_.stats().refresh();
    recents_->load();
}

void MenuBarPanel::checkForUpdates() {
    model_.requiredUpdate().checkForUpdates(model_.updates());
}

void MenuBarPanel::refresh() {
    // A dash stands in while there is no time saved to show.
    figure_->setText(model_.stats().timeSavedText().value_or(QStringLiteral("—")));
    caption_->setText(statsCaption(model_.stats()));
    // recents_ is still null when the constructor calls refresh; mostRecent and recordCount both
    // accept that.
    const auto record = mostRecent(recents_.get());
    const QFontMetrics metrics(recent_->font());
    // The panel's width less 16 on each side for the panel's margins and 16 on each side for the
    // card's, 64 in all.
    const int room = width - 2 * 16 - 2 * 16;
    if (record) {
        recent_->setText(metrics.elidedText(QStringLiteral("“") + record->response, Qt::ElideRight, room));
        // The colour is set in both branches because the label is reused: after the empty message
        // it would otherwise stay subdued for a real dictation.
        QPalette p = recent_->palette();
        p.setColor(QPalette::WindowText, ui::Theme::inkStrong);
        recent_->setPalette(p);
    } else {
        recent_->setText(QStringLiteral("Nothing dictated on this computer yet."));
        QPalette p = recent_->palette();
        p.setColor(QPalette::WindowText, ui::Theme::inkSubdued);
        recent_->setPalette(p);
    }
    lastDictation_->setVisible(record.has_value());
    footer_->setText(footerText(recordCount(recents_.get())));
}

// The row is replaced, not updated, because its notice is handed over when it is built. The notice
// is worked out afresh from the stage, the last decision, the current time and the stored
// defaults.
void MenuBarPanel::rebuildUpdateRow() {
    delete updateRow_;
    updateRow_ = nullptr;
    auto notice = updates::UpdateNotice::make(model_.updateStage(), model_.lastUpdateDecision(), model_.clock().wallNow(),
                                        model_.defaults());
    AppModel* model = &model_;
    updateRow_ = new updates::UpdateMenuRow(
        notice,
        [model] {
            // The updater is looked up at the moment of the click and may be absent, in which case
            // nothing happens.
            if (model->updater()) model->updater()->userDriver().perform(updates::UpdateAction::install);
        },
        [this] { openWindow_(); }, updateSlot_);
    updateSlot_->layout()->addWidget(updateRow_);
    // A row is made even without a notice; hiding the slot then keeps it from taking space in the
    // panel.
    updateSlot_->setVisible(notice.has_value());
}

void MenuBarPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    p.fillPath(ui::Drawing::continuousRect(r, 18), Qt::white);
    p.setPen(QPen(ui::Theme::whiteRim, 1));
    // As with the cards, the rim's radius is half a pen width less than the fill's: 17.5 against
    // 18.
    p.drawPath(ui::Drawing::continuousRect(ui::Drawing::strokeInset(r, 1), 17.5));
}

}  // namespace orvelle::app
