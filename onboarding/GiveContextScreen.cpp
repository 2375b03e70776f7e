/*
 * Shows the setup step that lists services to connect, and remakes the whole page whenever the
 * connections model changes. A connect button only calls the model; the model's signals then lead
 * to rebuild(), which reads the model again to choose rows, placeholders or a message. Showing the
 * screen asks the model to load, and the primary button leaves through skipStep(). The pointers to
 * the page, its list and its buttons are valid only until the next rebuild. Logo pictures arrive
 * on their own and repaint just their row.
 */
#include "onboarding/GiveContextScreen.h"

#include "onboarding/SetupPage.h"
#include "services/ConnectionsModel.h"
#include "ui/Drawing.h"
#include "ui/Glyphs.h"
#include "ui/KeyboardPlace.h"
#include "ui/PictureSource.h"
#include "ui/Font.h"
#include "ui/PageScroll.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace orvelle::onboarding {

namespace {

constexpr qreal listWidth = 560, rowHeight = 73, listSpacing = 12;
constexpr qreal titleTop = 440;
constexpr QPointF artCentre{500, 266.75};

// The connect control: "Connect Now" and a chevron, or "Connecting…" while the row works.
class ConnectButton final : public ui::TextButton {
public:
    ConnectButton(const services::Connector& connector, bool working)
        : ui::TextButton(Label{.text = working ? QStringLiteral("Connecting\u2026") : QStringLiteral("Connect Now"),
                              .font = ui::Font::system(13, QFont::DemiBold), .color = ui::Theme::inkSlate,
                              .fill = Qt::white, .stroke = ui::Theme::lineLight, .plateRadius = 10,
                              .sidePadding = 16, .height = 36},
                        ui::InteractiveStyle{ui::InteractiveStyle::Hover::surface, 8, {}}),
          working_(working) {
        // Disabled while the row works, so a second click can't ask for the same connection again.
        // The accessible name carries the service, since the visible text is the same on every
        // row.
        setEnabled(!working);
        setAccessibleName(QStringLiteral("Connect ") + connector.displayName());
    }

protected:
    // Adds a gap of 4 and a box of 20 for the chevron. paintLabel() counts on the same 24, so the
    // two must change together.
    QSize labelSizeHint() const override {
        QSize s = ui::TextButton::labelSizeHint();
        if (!working_) s.rwidth() += 4 + 20;
        return s;
    }
    void paintLabel(QPainter& p, const QRectF& rect, const LabelLook& look) override {
        if (working_) return ui::TextButton::paintLabel(p, rect, look);
        // The plate, then the text and the chevron centred together.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QPainterPath plate = ui::Drawing::continuousRect(rect, 10);
        p.fillPath(plate, Qt::white);
        p.setPen(QPen(ui::Theme::lineLight, 1));
        p.drawPath(ui::Drawing::continuousRect(ui::Drawing::strokeInset(rect, 1), 9.5));
        const QFont f = label().font;
        const qreal textW = QFontMetricsF(f).horizontalAdvance(label().text);
        // Text 80 wide makes a group of 104, which starts 52 left of the centre; the chevron's box
        // is then centred 94 from the group's left end.
        const qreal left = rect.center().x() - (textW + 4 + 20) / 2;
        p.setFont(f);
        p.setPen(label().color);
        p.drawText(QRectF(left, rect.top(), textW + 1, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, label().text);
        const qreal side = ui::Glyphs::symbolSide(13);
        const QPointF c(left + textW + 4 + 10, rect.center().y());
        ui::Glyphs::paint(p, QStringLiteral("chevron.right"), QRectF(c - QPointF(side / 2, side / 2), QSizeF(side, side)),
                      label().color, QFont::Medium);
        p.restore();
    }

private:
    bool working_;
};

// The green "Connected" badge.
class ConnectedBadge final : public QWidget {
public:
    ConnectedBadge() {
        const QFontMetricsF m(font13());
        // The sum follows paintEvent(): margin 16, check 13, gap 7, the text, margin 16. The size
        // is fixed because the class gives no size hint, and ConnectorRow reads size() for a
        // badge.
        setFixedSize(qCeil(16 + 13 + 7 + m.horizontalAdvance(QStringLiteral("Connected")) + 16), 36);
        setAccessibleName(QStringLiteral("Connected"));
    }
    static QFont font13() { return ui::Font::system(13.5, QFont::Medium); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        p.fillPath(ui::Drawing::continuousRect(r, 10), Qt::white);
        p.setPen(QPen(ui::Theme::fillSubtle, 1));
        p.drawPath(ui::Drawing::continuousRect(ui::Drawing::strokeInset(r, 1), 9.5));
        const QColor green = ui::Theme::success;
        ui::Glyphs::paint(p, QStringLiteral("PermCheck"), QRectF(16, (36 - 13) / 2.0, 13, 13), green);
        p.setFont(font13());
        p.setPen(green);
        p.drawText(QRectF(16 + 13 + 7, 0, width(), 36), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Connected"));
    }
};

// One connector: logo, name and what it brings, then the status control.
class ConnectorRow final : public QWidget {
public:
    ConnectorRow(const services::Connector& connector, bool connected, bool working, services::ConnectionsModel& model,
                 ui::PictureSource& logos)
        : connector_(connector), logos_(logos) {
        if (connector_.logoURL) {
            // The source announces pictures for other rows too, so only a matching address
            // repaints this one. With the row as context, the connection ends when the row is
            // deleted.
            connect(&logos_, &ui::PictureSource::arrived, this, [this](const QUrl& address) {
                if (address == connector_.logoURL) update();
            });
        }
        setFixedSize(int(listWidth), int(rowHeight));
        QWidget* control;
        if (connected) {
            control = new ConnectedBadge;
        } else {
            auto* button = new ConnectButton(connector, working);
            const QString slug = connector.slug;
            // The handler holds the model and a copy of the slug and nothing of the row, because
            // connecting can change the model, and that replaces the page this row stands on.
            QObject::connect(button, &QAbstractButton::clicked, &model, [&model, slug] { model.connect(slug, true); });
            button_ = button;
            control = button;
        }
        control->setParent(this);
        // The badge has no valid size hint and is taken at its fixed size; the button is measured
        // by its hint. A control 120 wide starts at 560 - 20 - 120 = 420.
        const QSize s = control->sizeHint().isValid() && !connected ? control->sizeHint() : control->size();
        control->setGeometry(int(listWidth) - 20 - s.width(), (int(rowHeight) - s.height()) / 2, s.width(), s.height());
        controlLeft_ = control->geometry().left();
        setAccessibleName(connector.displayName());
    }
    ui::TextButton* button() const { return button_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(ui::Drawing::continuousRect(QRectF(rect()), 14), ui::Theme::fillCard);
        paintLogo(p, QRectF(20, (rowHeight - 24) / 2, 24, 24));
        const QFont name = ui::Font::system(15, QFont::DemiBold), buys = ui::Font::system(13);
        const qreal nameH = QFontMetricsF(name).height(), buysH = QFontMetricsF(buys).height();
        const qreal left = 20 + 24 + 16, top = (rowHeight - nameH - 4 - buysH) / 2;
        // The texts begin at 60 and stop 12 short of the control: with the control at 420 they get
        // 348, and longer ones are elided. The lower bound of 0 covers a control that leaves no
        // room.
        const qreal w = std::max<qreal>(0, controlLeft_ - 12 - left);
        p.setFont(name);
        p.setPen(ui::Theme::ink);
        p.drawText(QRectF(left, top, w, nameH), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(name).elidedText(connector_.displayName(), Qt::ElideRight, w));
        p.setFont(buys);
        p.setPen(ui::Theme::inkSecondary);
        p.drawText(QRectF(left, top + nameH + 4, w, buysH), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(buys).elidedText(connector_.buys, Qt::ElideRight, w));
    }

private:
    // The picture from the connector's logo address, once it has come; the own logo until then.
    void paintLogo(QPainter& p, const QRectF& frame) const {
        if (const auto picture = connector_.logoURL ? logos_.picture(*connector_.logoURL) : std::nullopt) {
            // Fits the picture without distorting it: one of 48 × 24 is drawn at 24 × 12, centred
            // in the frame.
            const QSizeF fitted = QSizeF(picture->size()).scaled(frame.size(), Qt::KeepAspectRatio);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            return p.drawImage(QRectF(frame.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), *picture);
        }
        const QString name = GiveContextScreen::logoName(connector_.slug);
        // The "Logo" prefix from logoName() marks artwork that fills the frame. Other names are
        // symbols, sized by symbolSide() and given a colour here.
        if (name.startsWith(QLatin1String("Logo"))) return ui::Glyphs::paint(p, name, frame, Qt::black);
        const bool calendar = name == QLatin1String("calendar");
        const QColor colour = calendar ? ui::Theme::logoCalendar
                              : name == QLatin1String("folder.fill") ? ui::Theme::logoGreen
                                                                      : ui::Theme::inkTertiary;
        const qreal side = ui::Glyphs::symbolSide(calendar ? 20 : 19);
        ui::Glyphs::paint(p, name, QRectF(frame.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), colour, QFont::Medium);
    }

    // A copy, so the row can go on painting when the model's list changes.
    services::Connector connector_;
    ui::PictureSource& logos_;
    qreal controlLeft_ = listWidth;
    ui::TextButton* button_ = nullptr;
};

// A grey stand-in row while nothing is listed yet.
class PlaceholderRow final : public QWidget {
public:
    PlaceholderRow() { setFixedSize(int(listWidth), int(rowHeight)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(ui::Drawing::continuousRect(QRectF(rect()), 14), ui::Theme::whiteVeil55);
        const QColor a = ui::Theme::border;
        p.setPen(Qt::NoPen);
        p.setBrush(a);
        // The circle stands where ConnectorRow draws its logo, and the bars begin at 60, where its
        // texts begin, so little moves when real rows take over.
        p.drawEllipse(QRectF(20, (rowHeight - 24) / 2, 24, 24));
        // Centres the two bars as one group: 10 + 6 + 9 is 25, which puts the first at 24 in a row
        // of 73 and the second 16 lower.
        const qreal top = (rowHeight - 10 - 6 - 9) / 2;
        p.fillPath(ui::Drawing::capsule(QRectF(60, top, 64, 10)), a);
        p.fillPath(ui::Drawing::capsule(QRectF(60, top + 16, 190, 9)), ui::Theme::fillSubtle);
    }
};

// The bobbing arrow over the connect buttons.
class PointerHint final : public QWidget {
public:
    PointerHint() {
        // The disc of 22 plus its 3 points of travel.
        setFixedSize(int(listWidth), 25);
        bob_ = new QVariantAnimation(this);
        bob_->setStartValue(0.0);
        bob_->setEndValue(3.0);
        bob_->setDuration(700);
        bob_->setEasingCurve(QEasingCurve::InOutQuad);
        connect(bob_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            offset_ = v.toDouble();
            update();
        });
        // The animation runs once each way, so at each end it is turned round and started again: 0
        // to 3, then 3 to 0. Stopping it partway doesn't emit finished(), so hiding the widget
        // ends the movement.
        connect(bob_, &QVariantAnimation::finished, this, [this] {
            bob_->setDirection(bob_->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                : QAbstractAnimation::Forward);
            bob_->start();
        });
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void showEvent(QShowEvent* e) override {
        QWidget::showEvent(e);
        if (bob_->state() != QAbstractAnimation::Running) bob_->start();
    }
    void hideEvent(QHideEvent* e) override {
        bob_->stop();
        QWidget::hideEvent(e);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The disc spans 448 to 470 across, above the column of controls at the right of the rows.
        const QRectF disc(listWidth - 90 - 22, offset_, 22, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::Theme::fillDark);
        p.drawEllipse(disc);
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(Qt::NoBrush);
        // Inset by half the pen's width, so the ring stays within the disc.
        p.drawEllipse(disc.adjusted(0.75, 0.75, -0.75, -0.75));
        const qreal side = ui::Glyphs::symbolSide(10);
        ui::Glyphs::paint(p, QStringLiteral("arrow.down"), QRectF(disc.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                      Qt::white, QFont::Bold);
    }

private:
    QVariantAnimation* bob_;
    qreal offset_ = 0;
};

// A white pill with one line of advice, placed below the list. The widget is a little larger than
// the pill to leave room for its shadow.
class TipPill final : public QWidget {
public:
    TipPill() {
        const QFontMetricsF m(ui::Font::system(13, QFont::Medium));
        setFixedSize(qCeil(m.horizontalAdvance(text()) + 26 + 4), qCeil(m.height() + 18 + 3));
        setAccessibleName(text());
    }
    static QString text() { return QStringLiteral("Make typing even easier!"); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Takes back the extra 4 and 3 from the constructor, which leaves the text 26 of padding
        // across and 18 down. More of the spare height lies below, where the shadow falls.
        const QRectF r(2, 0.5, width() - 4, height() - 3);
        ui::Drawing::drawShadow(p, r, r.height() / 2, ui::Drawing::Shadow{ui::Theme::shadowSoft, 1.5, {0, 1}});
        p.fillPath(ui::Drawing::capsule(r), Qt::white);
        p.setFont(ui::Font::system(13, QFont::Medium));
        p.setPen(ui::Theme::inkSlateMid);
        p.drawText(r, Qt::AlignCenter, text());
    }
};

}  // namespace

GiveContextScreen::GiveContextScreen(services::ConnectionsModel& model, ui::PictureSource& logos, std::function<void()> onSkipped,
                                     std::function<void()> onNext, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), model_(model), logos_(logos), onSkipped_(std::move(onSkipped)), onNext_(std::move(onNext)),
      onBack_(std::move(onBack)) {
    setFixedSize(1000, 660);
    for (auto signal : {&services::ConnectionsModel::connectorsChanged, &services::ConnectionsModel::connectionsChanged,
                        &services::ConnectionsModel::loadStateChanged})
        connect(&model_, signal, this, &GiveContextScreen::rebuild);
    connect(&model_, &services::ConnectionsModel::rowStateChanged, this, &GiveContextScreen::rebuild);
    // Built at once, not on first show: primaryTitle() reads page_ without a check, so there has
    // to be a page from construction on.
    rebuildPage();
}

// A name for artwork must start with "Logo", or ConnectorRow paints it as a symbol. A slug not
// listed here gets the puzzle piece.
QString GiveContextScreen::logoName(const QString& slug) {
    if (slug == QLatin1String("gmail")) return QStringLiteral("LogoGmail");
    if (slug == QLatin1String("slack")) return QStringLiteral("LogoSlack");
    if (slug == QLatin1String("google_calendar")) return QStringLiteral("calendar");
    if (slug == QLatin1String("google_drive")) return QStringLiteral("folder.fill");
    return QStringLiteral("puzzlepiece.extension.fill");
}

QString GiveContextScreen::primaryText(bool anyConnection) {
    return anyConnection ? QStringLiteral("Continue") : QStringLiteral("Skip for now");
}

QString GiveContextScreen::primaryTitle() const { return page_->content().primary; }

// Listed connectors win over the load state, so a reload that is running or has failed doesn't
// take away rows already shown. The load state decides only while the list is empty.
GiveContextScreen::ListContent GiveContextScreen::listContent() const {
    if (!model_.connectors().isEmpty()) return ListContent::rows;
    switch (model_.loadState().kind) {
    case services::ConnectionsModel::LoadState::Kind::idle:
    case services::ConnectionsModel::LoadState::Kind::loading: return ListContent::placeholders;
    case services::ConnectionsModel::LoadState::Kind::loaded: return ListContent::empty;
    case services::ConnectionsModel::LoadState::Kind::failed: return ListContent::failed;
    }
    return ListContent::placeholders;
}

// Also true for an empty list, so the arrow is there above the placeholders and the messages as
// well.
bool GiveContextScreen::showsPointer() const {
    for (const services::Connector& c : model_.connectors())
        if (model_.isConnected(c.slug)) return false;
    return true;
}

// Null for a slug that isn't listed or is already connected, since a connected row has a badge and
// no button. Don't keep the pointer: the next rebuild replaces the buttons.
ui::TextButton* GiveContextScreen::connectButton(const QString& slug) const { return buttons_.value(slug); }

void GiveContextScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The result lands in the model, which this screen follows.
    if (!e->spontaneous()) model_.load();
}

// Runs for "Continue" as well as "Skip for now". Only leaving without a connection is reported as
// skipped; the extraction is started and the next step opened in both cases, in that order.
void GiveContextScreen::skipStep() {
    if (!model_.hasAnyConnection()) onSkipped_();
    model_.startExtraction();
    if (onNext_) onNext_();
}

// Builds the art from the top down, gives the list whatever height is left, wraps it all in a new
// SetupPage and only then drops the old page. Several steps measure what has been added so far, so
// their order matters.
void GiveContextScreen::rebuildPage() {
    // The whole page is made anew: the keyboard stays on the control standing where it was.
    const ui::KeyboardPlace keyboard(this);
    auto* art = new QWidget;
    auto* column = new QVBoxLayout(art);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (showsPointer()) column->addWidget(new PointerHint, 0, Qt::AlignHCenter);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(int(listSpacing));
    // These point into the page about to be replaced. Without the reset, a state that has no retry
    // button or no rows would keep pointers to deleted widgets.
    retry_ = nullptr;
    buttons_.clear();
    switch (listContent()) {
    case ListContent::rows:
        for (const services::Connector& c : model_.connectors()) {
            auto* row = new ConnectorRow(c, model_.isConnected(c.slug),
                                         model_.rowState(c.slug).kind == services::ConnectionsModel::RowState::Kind::working, model_,
                                         logos_);
            if (row->button()) buttons_.insert(c.slug, row->button());
            rows->addWidget(row);
        }
        break;
    case ListContent::placeholders:
        rows->addWidget(new PlaceholderRow);
        rows->addWidget(new PlaceholderRow);
        break;
    case ListContent::empty:
    case ListContent::failed: {
        auto* block = new QWidget;
        // As high as two rows and the gap, 2 × 73 + 12 = 158, which is the height of the two
        // placeholders, so the page doesn't jump when loading ends with nothing to list.
        block->setFixedSize(int(listWidth), int(2 * rowHeight + listSpacing));
        auto* v = new QVBoxLayout(block);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(10);
        v->addStretch();
        const bool failed = listContent() == ListContent::failed;
        auto* text = new ui::TextLabel(
            ui::TextBlock(failed ? model_.loadState().message : QStringLiteral("There is nothing to connect just yet."),
                         ui::Font::system(13)),
            ui::Theme::inkSecondary);
        text->setAccessibleName(text->block().text());
        v->addWidget(text, 0, Qt::AlignHCenter);
        if (failed) {
            retry_ = new ui::TextButton({.text = QStringLiteral("Try again"), .font = ui::Font::system(13), .color = ui::Theme::ink},
                                       ui::InteractiveStyle{ui::InteractiveStyle::Hover::ghost, 8, QMargins(6, 4, 6, 4)});
            // Captures the model and not the screen or the button, since a load can change the
            // model's state and so replace the page that holds this button.
            connect(retry_, &QAbstractButton::clicked, &model_, [m = &model_] { m->load(); });
            v->addWidget(retry_, 0, Qt::AlignHCenter);
        }
        v->addStretch();
        rows->addWidget(block);
        break;
    }
    }
    // More rows than fit above the headline scroll, at their own height, in the room the rest leaves;
    // the last row in view is cut in half, so that the list shows it goes on.
    auto* scroll = ui::pageScroll(art);
    scroll->setWidget(list);
    list->setAutoFillBackground(false);  // the scroll area fills what it is given: the page shows through
    auto* tip = new TipPill;
    // At this point the column holds the arrow or nothing, so its hint is just the height above
    // the list. Take this before the list and the tip are added, or they would be counted twice.
    const qreal room = SetupPageRules::tallestArt(artCentre, titleTop) - column->sizeHint().height() - 34 - tip->height();
    qreal shown = list->sizeHint().height();
    // With room for 300, (300 - 36.5) / 85 rounds down to 3, and the list becomes 3 × 85 + 36.5 =
    // 291.5 high: three rows with their gaps and half of the fourth. A list that fits keeps its
    // full height.
    if (shown > room) shown = std::floor((room - rowHeight / 2) / (rowHeight + listSpacing)) * (rowHeight + listSpacing) + rowHeight / 2;
    scroll->setFixedSize(int(listWidth), qCeil(shown));
    column->addWidget(scroll, 0, Qt::AlignHCenter);
    column->addSpacing(34);
    column->addWidget(tip, 0, Qt::AlignHCenter);
    // Read once the column is complete, since the height comes from all that was added to it.
    art->setFixedSize(int(listWidth) + 8, art->sizeHint().height());
    list_ = scroll;

    // Read at build time. The button's text changes from skipping to continuing because a new
    // connection rebuilds the page.
    const bool any = model_.hasAnyConnection();
    auto* old = page_;
    page_ = new SetupPage({.title = SetupTitle::withBold(QStringLiteral("Give Orvelle "), QStringLiteral("some context."), {}),
                           .subtitle = QStringLiteral("Connect Gmail or Slack so Orvelle learns your names and tone. It "
                                                      "keeps your dictionary, not your messages."),
                           .primary = primaryText(any),
                           .onPrimary = [this] { skipStep(); },
                           .onBack = onBack_,
                           .titleTop = titleTop,
                           .artCentre = artCentre},
                          art, this);
    page_->setGeometry(rect());
    art_ = art;
    // The old page may hold the button whose click led here, so it is hidden now and deleted only
    // when control is back in the event loop.
    if (old) {
        old->hide();
        old->deleteLater();
    }
    // Qt doesn't show a child added to a parent that is already visible. Before the first show
    // nothing is needed, as the page then appears with the screen.
    if (isVisible()) page_->show();
    // Comes last, when the new controls stand and are shown. The place was recorded at the top
    // because hiding the old page moves the focus away.
    keyboard.restore(this);
}

void GiveContextScreen::rebuild() { rebuildPage(); }

}  // namespace orvelle::onboarding
