/*
 * Builds the Home page as two columns of cards and keeps them in step with HomeScreenModel. The
 * constructor makes the frames once, connects the signals, then fills each card with one rebuild
 * call; later signals run the same rebuilds, which empty a card's body layout and make its widgets
 * anew. The statistics card reads the model as it paints, and the tone chips stay in place and
 * only take new terms. Showing and hiding the screen starts and stops the model's work, and clicks
 * go out through the Actions callbacks or back into the model.
 */
#include "screens/HomeScreen.h"

#include "services/PreferencesModel.h"
#include "services/StatsModel.h"
#include "ui/PageScroll.h"
#include "ui/ScreenTitle.h"
#include "ui/Drawing.h"
#include "ui/Glyphs.h"
#include "ui/Font.h"
#include "ui/InfoMark.h"
#include "ui/KeyboardPlace.h"
#include "ui/Skeleton.h"
#include "ui/TabStops.h"
#include "ui/TextButton.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"
#include "ui/ToneDescription.h"
#include "ui/WrappingChips.h"
#include "updates/UpdateBar.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvelle::screens {

namespace {


// Empties a layout so that a rebuild can fill it again. Widgets are hidden at once, or the old
// ones would stay in view until the event loop deletes them; deleteLater lets a rebuild run from a
// signal sent by a widget it removes. Hiding the widget with the keyboard makes Qt move the focus,
// which rebuildConnectors has to hold back.
void clear(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        } else if (QLayout* l = item->layout()) {
            // A nested layout is emptied first, since deleting a layout leaves its widgets with
            // their parent. Spacers match neither branch and are simply deleted.
            clear(l);
        }
        delete item;
    }
}

// The white home card: radius 16 with a light border; content inset 24.
class HomeCard : public QWidget {
public:
    explicit HomeCard(int spacing) {
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(24, 24, 24, 24);
        v->setSpacing(spacing);
    }
    // The cast holds because the constructor installs a QVBoxLayout; setting another kind of
    // layout on a card would break it.
    QVBoxLayout* stack() const { return static_cast<QVBoxLayout*>(layout()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(ui::Drawing::continuousRect(rect(), 16), Qt::white);
        // A 1 px pen paints half a pixel to each side of its path, so the outline is inset and its
        // radius is 16 - 0.5 = 15.5, which keeps the border inside the white shape.
        p.strokePath(ui::Drawing::continuousRect(ui::Drawing::strokeInset(rect(), 1), 15.5), QPen(ui::Theme::lineSoft, 1));
    }
};

// The time saved over its caption, on a pale card with a soft shadow.
class StatsCard : public QWidget {
public:
    // The height is 134: 24 above, 68 for the figure, 18 for the caption and 24 below. No layout
    // is involved, so a change to the font sizes in paintEvent needs a change here too.
    explicit StatsCard(HomeScreenModel& model) : model_(model) { setFixedHeight(24 + 68 + 18 + 24); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Leaves 1 px at each side and 3 px at the bottom, because the shadow falls 2 px lower
        // than the card and painting is clipped to the widget.
        const QRectF card = QRectF(rect()).adjusted(1, 0, -1, -3);
        ui::Drawing::drawShadow(p, card, 16, ui::Drawing::Shadow{ui::Theme::shadowCard, 0.5, QPointF(0, 2)});
        p.fillPath(ui::Drawing::continuousRect(card, 16), ui::Theme::fillHover);
        QFont figure = ui::Font::system(56, QFont::Medium);
        figure.setLetterSpacing(QFont::AbsoluteSpacing, -2.5);
        const QFontMetricsF fm(figure);
        const QString text = model_.statsFigure();
        const QRectF textRect(card.left() + 24, card.top() + 24, fm.horizontalAdvance(text) + 4, fm.height());
        QPainterPath path;
        // The figure is turned into a path so that a gradient can fill it. addText places text by
        // its baseline, hence the ascent added to the top. The gradient runs over the measured
        // text, so a short figure shows both colours as well as a long one.
        path.addText(textRect.left(), textRect.top() + fm.ascent(), figure, text);
        QLinearGradient g(textRect.topLeft(), textRect.bottomRight());
        g.setColorAt(0, ui::Theme::inkStrong);
        g.setColorAt(1, ui::Theme::accentGlow);
        p.fillPath(path, g);
        p.setFont(ui::Font::system(15));
        p.setPen(ui::Theme::inkSubdued);
        p.drawText(QRectF(card.left() + 24, textRect.bottom(), card.width() - 48, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   model_.statsCaption());
    }

private:
    HomeScreenModel& model_;
};

// Two cards have one: a screen reader tells them apart by where each leads.
ui::TextButton* viewAll(const QString& leadsTo, std::function<void()> action) {
    ui::TextButton::Label l;
    l.text = QStringLiteral("View All");
    l.font = ui::Font::system(13);
    l.color = ui::Theme::inkStrong;
    auto* b = new ui::TextButton(l, ui::InteractiveStyle{ui::InteractiveStyle::Hover::ghost, 8, QMargins(6, 4, 6, 4)});
    b->setAccessibleDescription(leadsTo);
    // The callback is copied into the button when the card is made, so changing the screen's
    // actions later would not reach it. An empty callback makes the click do nothing.
    QObject::connect(b, &QAbstractButton::clicked, b, [action = std::move(action)] {
        if (action) action();
    });
    return b;
}

// Title, optional info mark, then whatever trails at the right edge. The label is fetched back as
// item 0, so it has to stay the first thing added. The layout has no parent yet: its widgets get
// theirs when the caller adds it to a card.
QHBoxLayout* cardHeader(const QString& title, const std::optional<QString>& hint, QWidget* trailing) {
    auto* h = new QHBoxLayout;
    h->setSpacing(4);
    h->addWidget(new QLabel(title), 0, Qt::AlignVCenter);
    auto* label = static_cast<QLabel*>(h->itemAt(0)->widget());
    label->setFont(ui::Font::system(16));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, ui::Theme::inkStrong);
    label->setPalette(pal);
    if (hint) h->addWidget(new ui::InfoMark(*hint), 0, Qt::AlignVCenter);
    h->addStretch(1);
    if (trailing) h->addWidget(trailing);
    return h;
}

QWidget* note(const QString& text, qreal size = 12, QColor color = ui::Theme::inkSubdued) {
    return new ui::TextLabel(ui::TextBlock(text, ui::Font::system(size)), color);
}

// Placeholder bars for content still loading. The closing stretch takes the spare width, so the
// bars stay at the left: {66, 78, 54} with spacing 8 takes up 214.
QWidget* skeletonRow(std::initializer_list<qreal> widths, qreal height, qreal radius, int spacing) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(spacing);
    for (qreal w : widths) h->addWidget(new ui::Skeleton(w, height, radius));
    h->addStretch(1);
    return row;
}

QWidget* fixedGap(int height) {
    auto* w = new QWidget;
    w->setFixedHeight(height);
    return w;
}

// A symbol of the glyph registry at a fixed size.
class GlyphLabel : public QWidget {
public:
    GlyphLabel(QString name, qreal side, QColor color) : name_(std::move(name)), color_(color) {
        // Rounded up so that a fractional side is not cut off: 13.2 gives a 14 by 14 widget.
        setFixedSize(int(std::ceil(side)), int(std::ceil(side)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        ui::Glyphs::paint(p, name_, rect(), color_);
    }

private:
    QString name_;
    QColor color_;
};

}  // namespace

// The cards come first, as followModel uses statsCard_ as a receiver and the rebuilds fill layouts
// that the make methods create. Signals report only later changes, so each rebuild is called once
// by hand at the end.
HomeScreen::HomeScreen(HomeScreenModel& model, Actions actions, QWidget* parent)
    : QWidget(parent), model_(model), actions_(std::move(actions)) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    column_->addWidget(makeTitle());

    auto* scroll = ui::pageScroll();
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(24, 0, 24, 24);
    row->setSpacing(24);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);

    auto* left = new QVBoxLayout;
    left->setSpacing(28);
    auto* right = new QVBoxLayout;
    right->setSpacing(28);
    auto* leftBox = new QWidget;
    // The widths are fixed: 24 + 570 + 24 + 280 + 24 = 922, and the last stretch takes what a
    // wider window adds. In each column the bottom card has stretch 1 and takes the spare height.
    leftBox->setFixedWidth(570);
    leftBox->setLayout(left);
    left->setContentsMargins(0, 0, 0, 0);
    auto* rightBox = new QWidget;
    rightBox->setFixedWidth(280);
    rightBox->setLayout(right);
    right->setContentsMargins(0, 0, 0, 0);
    row->addWidget(leftBox, 0);
    row->addWidget(rightBox, 0);
    row->addStretch(1);
    column_->addWidget(scroll, 1);

    statsCard_ = new StatsCard(model_);
    left->addWidget(statsCard_);
    left->addWidget(makeDictionaryCard());
    left->addWidget(makeRecentsCard(), 1);
    right->addWidget(makeConnectorsCard());
    right->addWidget(makeToneCard(), 1);

    followModel();
    rebuildDictionary();
    rebuildRecents();
    rebuildConnectors();
    rebuildTone();
}

QWidget* HomeScreen::makeTitle() {
    return ui::makeScreenTitle(QStringLiteral("Home"));
}

QWidget* HomeScreen::makeDictionaryCard() {
    auto* dictionary = new HomeCard(14);
    dictionary->setFixedHeight(160);
    dictionary->stack()->addLayout(cardHeader(QStringLiteral("Your Dictionary"),
                                              QStringLiteral("Names and terms Orvelle has learned to spell the way you do."),
                                              viewAll(QStringLiteral("Opens Your Dictionary"), actions_.onViewDictionary)));
    dictionaryBody_ = new QVBoxLayout;
    dictionary->stack()->addLayout(dictionaryBody_);
    dictionary->stack()->addStretch(1);
    return dictionary;
}

QWidget* HomeScreen::makeRecentsCard() {
    // Spacing 0 leaves the distances to the fixed gaps alone: between body and footer lie 14 + 1 +
    // 14 = 29. A spacing on the stack would be added around each gap and the divider as well.
    auto* recents = new HomeCard(0);
    recents->setMinimumHeight(160);
    {
        auto* h = new QHBoxLayout;
        h->setSpacing(6);
        h->addWidget(new GlyphLabel(QStringLiteral("clock.arrow.circlepath"), ui::Glyphs::symbolSide(11), ui::Theme::inkFaint));
        auto* label = new ui::TextLabel(ui::TextBlock(QStringLiteral("Last dictation"), ui::Font::system(12)), ui::Theme::inkFaint);
        h->addWidget(label);
        h->addStretch(1);
        h->addWidget(viewAll(QStringLiteral("Opens History"), actions_.onViewHistory));
        recents->stack()->addLayout(h);
    }
    recents->stack()->addWidget(fixedGap(10));
    recentsBody_ = new QVBoxLayout;
    recents->stack()->addLayout(recentsBody_);
    recents->stack()->addWidget(fixedGap(14));
    auto* divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dp = divider->palette();
    dp.setColor(QPalette::Window, ui::Theme::lineSoft);
    divider->setPalette(dp);
    recents->stack()->addWidget(divider);
    recents->stack()->addWidget(fixedGap(14));
    recentsFooter_ = new QVBoxLayout;
    recents->stack()->addLayout(recentsFooter_);
    recents->stack()->addStretch(1);
    return recents;
}

QWidget* HomeScreen::makeConnectorsCard() {
    auto* connectors = new HomeCard(14);
    connectorsCard_ = connectors;
    connectors->stack()->addLayout(cardHeader(
        QStringLiteral("Connectors"),
        QStringLiteral("Link your favourite tools to tailor your writing style, or keep using Orvelle to let it learn your voice over time."),
        nullptr));
    connectorsList_ = new QVBoxLayout;
    connectorsList_->setSpacing(0);
    connectors->stack()->addLayout(connectorsList_);
    return connectors;
}

QWidget* HomeScreen::makeToneCard() {
    auto* tone = new HomeCard(0);
    tone->stack()->addLayout(cardHeader(QStringLiteral("Tone"),
                                        QStringLiteral("Pick how Orvelle writes for you. Personalized tones are learned from your own writing."),
                                        nullptr));
    tone->stack()->addWidget(fixedGap(14));
    // The chips are made once and keep these callbacks; rebuildTone only replaces their terms. A
    // hover callback with no name means that the pointer has left the chips.
    toneChips_ = new ui::WrappingChips;
    toneChips_->model()->setStyle(ui::ChipStyle::tone);
    toneChips_->model()->setActionable([](const QString&) { return true; });
    toneChips_->model()->setOnHoverChange([this](const std::optional<QString>& name) { model_.toneHoverChanged(name); });
    toneChips_->model()->setOnSelect([this](const QString& name) { model_.pickTone(name); });
    tone->stack()->addWidget(toneChips_);
    tone->stack()->addSpacing(14);
    toneDescription_ = new ui::ToneDescription;
    tone->stack()->addWidget(toneDescription_);
    tone->stack()->addStretch(1);
    return tone;
}

// Runs once, from the constructor; a second call would double the connections. The three
// connection signals share one rebuild, which returns early when the rows still match. A
// stateChanged touches only the tone selection, its description and the dialog, so pointing at a
// chip does not reset the chips.
void HomeScreen::followModel() {
    connect(&model_.stats(), &services::StatsModel::phaseChanged, statsCard_, qOverload<>(&QWidget::update));
    connect(&model_.words(), &HomeDictionarySource::changed, this, &HomeScreen::rebuildDictionary);
    connect(&model_, &HomeScreenModel::recentsChanged, this, &HomeScreen::rebuildRecents);
    connect(&model_.connections(), &services::ConnectionsModel::connectorsChanged, this, &HomeScreen::rebuildConnectors);
    connect(&model_.connections(), &services::ConnectionsModel::connectionsChanged, this, &HomeScreen::rebuildConnectors);
    connect(&model_.connections(), &services::ConnectionsModel::rowStateChanged, this, [this] { rebuildConnectors(); });
    connect(&model_.settings(), &services::PreferencesModel::personaChanged, this, &HomeScreen::rebuildTone);
    connect(&model_.settings(), &services::PreferencesModel::preferencesChanged, this, &HomeScreen::rebuildTone);
    connect(&model_, &HomeScreenModel::stateChanged, this, [this] {
        followTone();
        presentDialog();
    });
}

QList<ui::InfoMark*> HomeScreen::infoMarks() const { return findChildren<ui::InfoMark*>(); }

QList<ConnectorRowView*> HomeScreen::connectorRows() const {
    QList<ConnectorRowView*> out;
    // The list also holds dividers, spacers and placeholder rows. The cast gives null for those,
    // so the result is just the real rows, in display order.
    for (int i = 0; i < connectorsList_->count(); ++i)
        if (auto* r = qobject_cast<ConnectorRowView*>(connectorsList_->itemAt(i)->widget())) out.append(r);
    return out;
}

void HomeScreen::rebuildDictionary() {
    clear(dictionaryBody_);
    // The old chips are about to be deleted, so the pointer is dropped before any early return.
    // dictionaryChips() is therefore null while loading, after a failure and for an empty list.
    dictionaryChips_ = nullptr;
    HomeDictionarySource* words = &model_.words();
    using Phase = HomeDictionarySource::Phase;
    if (words->phase() == Phase::idle || words->phase() == Phase::loading) {
        dictionaryBody_->setSpacing(8);
        dictionaryBody_->addWidget(skeletonRow({66, 78, 54}, 24, 12, 8));
        dictionaryBody_->addWidget(skeletonRow({88, 62}, 24, 12, 8));
        return;
    }
    if (words->phase() == Phase::failed) {
        dictionaryBody_->addWidget(note(words->failureMessage()));
        return;
    }
    // The home list wins whenever there is one, even an empty one, which then shows the "Nothing
    // yet" note although loadedWords() may have entries.
    const QStringList list = words->homeWords().value_or(words->loadedWords());
    if (list.isEmpty()) {
        dictionaryBody_->addWidget(note(QStringLiteral("Nothing yet. Words appear as Orvelle learns them, or add your own.")));
        return;
    }
    const QFontMetricsF fm(ui::Font::system(14));
    const auto chipWidth = [&fm](const QString& t) { return HomeCardRules::wordChipWidth(fm.horizontalAdvance(t)); };
    QStringList terms = HomeCardRules::fittedWords(list, 508, chipWidth);
    std::optional<QString> overflow;
    // With 12 words of which 9 fit, the label is "+3" and goes last. When all fit there is no
    // label, and the predicate below is false for each chip.
    if (terms.size() < list.size()) overflow = HomeCardRules::overflowLabel(list.size() - terms.size());
    if (overflow) terms.append(*overflow);
    // The label is captured by value because the chips outlive this call; the font metrics above
    // can be captured by reference, as they are used only inside it.
    dictionaryChips_ = new ui::WrappingChips(
        terms, std::nullopt, false, ui::ChipStyle::word, [overflow](const QString& t) { return overflow && t == *overflow; }, nullptr,
        [this, overflow](const QString& t) {
            if (overflow && t == *overflow && actions_.onViewDictionary) actions_.onViewDictionary();
        });
    dictionaryBody_->addWidget(dictionaryChips_);
}

void HomeScreen::rebuildRecents() {
    clear(recentsBody_);
    clear(recentsFooter_);
    // The model makes a new list on each appearance, so the connection is made here, to whichever
    // list is current. UniqueConnection keeps repeated rebuilds on the same list from piling up
    // connections.
    if (auto* r = model_.recents())
        connect(r, &storage::HistoryListModel::phaseChanged, this, &HomeScreen::rebuildRecents, Qt::UniqueConnection);
    auto* recents = model_.recents();
    // Before the first appearance there is no list. The dereferences below rely on this test also
    // answering true for a null pointer.
    if (HomeCardRules::recentsLoading(recents)) {
        recentsBody_->setSpacing(7);
        recentsBody_->addWidget(skeletonRow({430}, 13, 6, 0));
        recentsBody_->addWidget(skeletonRow({240}, 13, 6, 0));
        recentsFooter_->addWidget(skeletonRow({250}, 13, 6, 0));
        return;
    }
    if (HomeCardRules::hasLastDictation(*recents))
        recentsBody_->addWidget(new ui::TextLabel(ui::TextBlock(HomeCardRules::lastDictationText(*recents), ui::Font::system(15), 3, 2), ui::Theme::inkStrong));
    else recentsBody_->addWidget(note(HomeCardRules::lastDictationText(*recents), 15));
    recentsFooter_->addWidget(note(HomeCardRules::lastDictationFooter(*recents), 14));
}

void HomeScreen::rebuildConnectors() {
    // A row keeps its widget while its connector stays in the same place, so the pointer's hover holds.
    const auto shown = HomeCardRules::shownConnectors(model_.connections());
    const auto current = connectorRows();
    // An empty list must not count as the same: at the start there are 0 rows and 0 connectors,
    // and returning then would leave the card without placeholders. The size test also keeps
    // current[i] in range. Only slugs are compared, so a kept row is not handed the new Connector
    // value.
    bool same = current.size() == shown.size() && !shown.isEmpty();
    for (int i = 0; same && i < shown.size(); ++i) same = current[i]->connector().slug == shown[i].slug;
    if (same) return;
    // The keyboard on a row (its Disconnect, just confirmed) goes once to the same control made anew, else
    // to the one now in its place; the rows going keep it meanwhile, rather than hand it along the chain.
    QWidget* card = connectorsCard_;
    // Taken before clear(), which hides the row that has the keyboard.
    const ui::KeyboardPlace keyboard(card);
    holdingKeyboard_ = true;
    // The guard covers both ways out, placeholders and rows. Being declared after `keyboard`, it
    // is destroyed first, so restore() still has a live object. The hold is lifted first, then the
    // widgets are shown and put in tab order, and only then does the keyboard move.
    const auto restore = qScopeGuard([&] {
        holdingKeyboard_ = false;
        // Shown at once (the layout would show them on the next turn), so the keyboard can go to them now.
        for (int i = 0; i < connectorsList_->count(); ++i)
            if (QWidget* w = connectorsList_->itemAt(i)->widget()) w->show();
        // New rows join the window's Tab chain at its end: they go back where the card is.
        ui::placeTabStops(card, ui::tabStops(card));
        keyboard.restore(this);
    });
    clear(connectorsList_);
    const auto divider = [this] {
        connectorsList_->addSpacing(12);
        auto* line = new QWidget;
        line->setFixedHeight(1);
        line->setAutoFillBackground(true);
        QPalette pal = line->palette();
        pal.setColor(QPalette::Window, ui::Theme::lineSoft);
        line->setPalette(pal);
        connectorsList_->addWidget(line);
        connectorsList_->addSpacing(12);
    };
    if (shown.isEmpty()) {
        // Four placeholders of 42 with three dividers of 12 + 1 + 12 make 243, the same height as
        // four real rows, so the card does not jump when those arrive.
        for (int i = 0; i < 4; ++i) {
            if (i > 0) divider();
            auto* row = new QWidget;
            row->setFixedHeight(42);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(10);
            h->addWidget(new ui::Skeleton(22, 22, 11));
            auto* texts = new QVBoxLayout;
            texts->setSpacing(5);
            texts->addWidget(new ui::Skeleton(78, 13, 6));
            texts->addWidget(new ui::Skeleton(46, 10, 6));
            h->addLayout(texts);
            h->addStretch(1);
            h->addWidget(new ui::Skeleton(22, 22, 11));
            connectorsList_->addWidget(row);
        }
        return;
    }
    for (int i = 0; i < shown.size(); ++i) {
        if (i > 0) divider();
        auto* row = new ConnectorRowView(ConnectorRowView::Style::card, model_, shown[i]);
        row->setFixedHeight(42);
        connectorsList_->addWidget(row);
    }
}

void HomeScreen::rebuildTone() {
    QStringList names;
    for (const auto& t : model_.presetTones()) names.append(t.name);
    // The names go in before followTone marks one of them as selected.
    toneChips_->model()->setTerms(names);
    followTone();
}

void HomeScreen::followTone() {
    toneChips_->model()->setSelected(model_.selectedPresetName());
    toneDescription_->setTone(model_.describedTone());
}

void HomeScreen::presentDialog() {
    // Each stateChanged leads here, pointer hovers included, not only a request to disconnect. A
    // hidden screen must not put a dialog over the window.
    if (!isVisible()) return;
    // The connectors sheet presents its own while it is open.
    if (window()->findChild<ConnectorsSheet*>() && window()->findChild<ConnectorsSheet*>()->isVisible()) return;
    // A sheet over the window like every other: centred, the page dimmed, no window of its own.
    DisconnectDialog::present(model_, window(), dialog_);
}

// Replaces the bar instead of updating it, so it may be called repeatedly, and with no notice to
// take the bar away. atFootOfScreen may return null, and then the column ends with the scroll
// area. The old bar goes by deleteLater, as the call may come from its own button.
void HomeScreen::setUpdateNotice(const std::optional<updates::UpdateNotice>& notice) {
    if (updateBar_) {
        column_->removeWidget(updateBar_);
        updateBar_->deleteLater();
        updateBar_ = nullptr;
    }
    updateBar_ = updates::UpdateBar::atFootOfScreen(notice, actions_.onRestartForUpdate);
    if (updateBar_) column_->addWidget(updateBar_);
}

void HomeScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(ui::Drawing::continuousRect(rect(), 20), Qt::white);
}

bool HomeScreen::focusNextPrevChild(bool next) {
    // Qt asks a hidden widget's parents to move the focus on. Answering true without moving it
    // says the matter is handled, so the focus does not step through rows that are going too.
    if (holdingKeyboard_) return true;
    return QWidget::focusNextPrevChild(next);
}

// Qt can also send these when the window is minimised and restored, so the model has to bear
// repeated pairs.
void HomeScreen::showEvent(QShowEvent*) { model_.appear(); }
void HomeScreen::hideEvent(QHideEvent*) { model_.disappear(); }

}  // namespace orvelle::screens
