/*
 * Shows connectors as rows, on a card or in a sheet, and asks for confirmation before one is
 * disconnected. A row takes what it shows from the home model and the connections model behind it,
 * and brings its two controls up to date when either signals a change. A click on Disconnect just
 * files a request with the home model; the sheet hears of the change and presents the dialog,
 * whose buttons confirm or cancel that request on the model. The painting of logos and status
 * icons is shared through static helpers, so the button and the animated badge draw from the same
 * code.
 */
#include "screens/ConnectorViews.h"

#include "ui/FocusVisible.h"
#include "ui/AccessibleRole.h"
#include "ui/PageScroll.h"
#include "ui/Drawing.h"
#include "ui/Glyphs.h"
#include "ui/Font.h"
#include "ui/InteractiveButton.h"
#include "ui/SheetHost.h"
#include "ui/TabStops.h"
#include "ui/SymbolButton.h"
#include "ui/FocusRing.h"
#include "ui/TextButton.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace orvelle::screens {

using Kind = services::Connection::SyncStatus::Kind;

QString ConnectorLook::logoName(const QString& slug) {
    if (slug == QLatin1String("gmail")) return QStringLiteral("HomeLogoGmail");
    if (slug == QLatin1String("google_calendar")) return QStringLiteral("HomeLogoCalendar");
    if (slug == QLatin1String("google_drive")) return QStringLiteral("HomeLogoDrive");
    if (slug == QLatin1String("slack")) return QStringLiteral("HomeLogoSlack");
    return QStringLiteral("puzzlepiece.extension.fill");
}

void ConnectorLook::paintLogo(QPainter& p, const QRectF& frame, const QString& slug) {
    const QString name = logoName(slug);
    // The fallback symbol is told from the logos by the start of its name, so logoName() and this
    // test must change together. The symbol is drawn at its own size in a tint, a logo fills the
    // frame.
    if (name.startsWith(QLatin1String("puzzle"))) {
        const qreal side = ui::Glyphs::symbolSide(18);
        ui::Glyphs::paint(p, name, QRectF(frame.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), ui::Theme::inkSubdued);
    } else {
        ui::Glyphs::paint(p, name, frame, Qt::black);
    }
}

ConnectorLook::Icon ConnectorLook::icon(const std::optional<services::Connection::SyncStatus>& status, bool connected) {
    // The order decides: a connection that is being read shows the badge even though it is
    // connected, and a failed one shows the failure. The check mark is left for a connected one
    // with neither.
    if (status && (status->kind() == Kind::pending || status->kind() == Kind::syncing)) return Icon::syncBadge;
    if (status && status->kind() == Kind::failed) return Icon::failed;
    if (connected) return Icon::connected;
    return Icon::plus;
}

void ConnectorLook::paintStatusIcon(QPainter& p, const QRectF& frame, Icon icon, bool highlighted, qreal breath) {
    // The box is 22 wide whatever the frame, so a 24 frame leaves 1 on each side.
    const QRectF box(frame.center() - QPointF(11, 11), QSizeF(22, 22));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    switch (icon) {
    case Icon::syncBadge: {
        p.setPen(Qt::NoPen);
        // As breath goes from 0 to 1 the halo fades from opacity 1 to 0.55 while its radius grows
        // from 11 * 0.92 = 10.12 to 11 * 1.08 = 11.88, a little beyond the box.
        p.setOpacity(1 - 0.45 * breath);
        p.setBrush(ui::Theme::connectedHalo);
        const qreal s = 0.92 + 0.16 * breath;
        p.drawEllipse(box.center(), 11 * s, 11 * s);
        // Back to full opacity, or the dot in the middle would fade along with the halo.
        p.setOpacity(1);
        p.setBrush(ui::Theme::connected);
        p.drawEllipse(box.center(), 9.43 / 2, 9.43 / 2);
        break;
    }
    case Icon::failed: {
        p.setPen(Qt::NoPen);
        p.setBrush(ui::Theme::dangerFill);
        p.drawEllipse(box);
        const qreal side = ui::Glyphs::symbolSide(11);
        ui::Glyphs::paint(p, QStringLiteral("exclamationmark"), QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                      Qt::white, QFont::Bold);
        break;
    }
    case Icon::connected: ui::Glyphs::paint(p, QStringLiteral("HomeCheck"), box, Qt::black); break;
    case Icon::plus: {
        if (highlighted) {
            p.setPen(Qt::NoPen);
            p.setBrush(ui::Theme::fillSubtle);
            p.drawEllipse(box);
        }
        p.setPen(QPen(ui::Theme::lineToggle, 0.5));
        p.setBrush(Qt::NoBrush);
        // Half of the 0.5 pen lies outside its path; the inset of 0.25 keeps the whole ring inside
        // the box.
        p.drawEllipse(box.adjusted(0.25, 0.25, -0.25, -0.25));
        const qreal side = ui::Glyphs::symbolSide(12);
        ui::Glyphs::paint(p, QStringLiteral("plus"), QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), ink);
        break;
    }
    }
    p.restore();
}

ui::SymbolButton* ConnectorLook::closeButton(QWidget* parent) {
    ui::SymbolButton::Symbol s;
    s.name = QStringLiteral("xmark");
    s.size = 11;
    s.weight = QFont::DemiBold;
    s.color = ui::Theme::inkSubdued;
    s.frame = QSizeF(27.15, 27.15);
    s.circle = ui::Theme::fillSubtle;
    return new ui::SymbolButton(s, ui::InteractiveStyle{ui::InteractiveStyle::Hover::pale, 8, {}}, QStringLiteral("Close"), parent);
}

ConnectorSyncBadge::ConnectorSyncBadge(QWidget* parent) : QWidget(parent), breath_(std::make_unique<QVariantAnimation>()) {
    ui::AccessibleRole::assign(staticMetaObject, QAccessible::Graphic);
    setAccessibleName(QStringLiteral("Being read"));
    // The badge lies on top of the status button, so the pointer has to pass through it to reach
    // the button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    breath_->setStartValue(0.0);
    breath_->setEndValue(1.0);
    breath_->setDuration(2000);
    breath_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(breath_.get(), &QVariantAnimation::valueChanged, this, [this] { update(); });
    // The animation has no loop of its own: at each end it turns round and starts again. One
    // direction takes 2 seconds, a full breath 4.
    connect(breath_.get(), &QAbstractAnimation::finished, this, [this] {
        breath_->setDirection(breath_->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                : QAbstractAnimation::Forward);
        breath_->start();
    });
}

ConnectorSyncBadge::~ConnectorSyncBadge() = default;

bool ConnectorSyncBadge::isBreathing() const { return breath_->state() == QAbstractAnimation::Running; }

void ConnectorSyncBadge::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!isBreathing()) breath_->start();
}

void ConnectorSyncBadge::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    // Stopping midway does not emit finished, so the turn-round handler does not start it again
    // while the badge is hidden.
    breath_->stop();
}

void ConnectorSyncBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // At rest the halo is painted at its smallest size and full opacity.
    const qreal breath = isBreathing() ? breath_->currentValue().toReal() : 0;
    ConnectorLook::paintStatusIcon(p, QRectF(rect()), ConnectorLook::Icon::syncBadge, false, breath);
}

// The round status control: the icon in a 24-pt frame, padded 11.25; the sync badge is a child of its own.
class ConnectorRowView::StatusButton : public ui::InteractiveButton {
public:
    StatusButton(ConnectorRowView& row, ui::InteractiveStyle::Hover hover)
        : ui::InteractiveButton(ui::InteractiveStyle{hover, 8, {}}, &row), badge_(new ConnectorSyncBadge(this)) {
        // Hidden until follow() finds the sync icon set; a child left alone would show together
        // with the button.
        badge_->hide();
    }
    ConnectorLook::Icon icon = ConnectorLook::Icon::plus;
    bool highlighted = false;
    // To be called after icon or highlighted is set: they are plain fields, and assigning them
    // neither repaints the button nor switches the badge.
    void follow() {
        badge_->setVisible(icon == ConnectorLook::Icon::syncBadge);
        update();
    }

protected:
    QSize labelSizeHint() const override { return QSize(24, 24); }
    void paintLabel(QPainter& p, const QRectF& rect, const LabelLook&) override {
        // For the sync icon the child badge does the drawing; painting here too would leave a
        // still halo under the breathing one.
        if (icon != ConnectorLook::Icon::syncBadge) ConnectorLook::paintStatusIcon(p, rect, icon, highlighted);
    }
    void resizeEvent(QResizeEvent* e) override {
        ui::InteractiveButton::resizeEvent(e);
        badge_->move((width() - badge_->width()) / 2, (height() - badge_->height()) / 2);
    }

private:
    ConnectorSyncBadge* badge_;
};

// Both controls are created once and kept; refresh() later changes their visibility, state and
// place. The row refers to the home model without owning it, so the model must outlive the row.
ConnectorRowView::ConnectorRowView(Style style, HomeScreenModel& home, const services::Connector& connector, QWidget* parent)
    : QWidget(parent), style_(style), home_(home), connector_(connector) {
    ui::TextButton::Label l;
    l.text = QStringLiteral("Disconnect");
    l.font = ui::Font::system(style == Style::card ? 13 : 14);
    l.color = ConnectorLook::ink;
    disconnect_ = new ui::TextButton(l, disconnectStyle(false), this);
    disconnect_->setAccessibleName(QStringLiteral("Disconnect ") + connector_.displayName());
    // Nothing is disconnected here: the model records the question, and the dialog's answer
    // decides.
    connect(disconnect_, &QAbstractButton::clicked, this, [this] { home_.askToDisconnect(connector_); });
    // Focus entering or leaving the button changes its padding and, on a card, which control
    // shows; the row learns of it through eventFilter().
    disconnect_->installEventFilter(this);
    status_ = new StatusButton(*this, style == Style::card ? ui::InteractiveStyle::Hover::own : ui::InteractiveStyle::Hover::surface);
    connect(status_, &QAbstractButton::clicked, this, [this] { home_.connectConnector(connector_); });
    auto& model = home_.connections();
    connect(&model, &services::ConnectionsModel::rowStateChanged, this, [this] { refresh(); });
    connect(&model, &services::ConnectionsModel::connectionsChanged, this, &ConnectorRowView::refresh);
    connect(&home_, &HomeScreenModel::stateChanged, this, &ConnectorRowView::refresh);
    setMouseTracking(true);
    // A row keeps its height: where rows do not fit, the list around them scrolls.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The keyboard's Disconnect shows only while the window shows where the keyboard is.
    ui::FocusVisible::follow(this, [this] { refresh(); });
    // Sets the first state by hand, as no signal has arrived yet.
    refresh();
}

// The one place that decides which controls show; refresh() and painting both ask it, so the text
// ends where the controls begin. On a card exactly one of the two is shown, as each is the
// negation of the other.
HomeCardRules::SheetControls ConnectorRowView::controls() const {
    const auto& model = home_.connections();
    const bool connected = model.isConnected(connector_.slug);
    const bool working = model.rowState(connector_.slug).kind == services::ConnectionsModel::RowState::Kind::working;
    if (style_ == Style::sheet) return HomeCardRules::sheetControls(connected, working, HomeCardRules::status(model, connector_.slug));
    // The card offers Disconnect under the pointer or the keyboard, in place of the status icon.
    const bool offers = HomeCardRules::offersDisconnect(connected, working,
                                                        home_.hoveredConnector() == connector_.slug || ui::FocusVisible::shows(disconnect_));
    return {.status = !offers, .disconnect = offers};
}

ui::InteractiveStyle ConnectorRowView::disconnectStyle(bool focused) const {
    // On the card it ends flush with the row; holding the keyboard, it steps in so the ring clears its text.
    const int trailing = style_ == Style::sheet ? 6 : focused ? ui::FocusRing::width + 2 : 0;
    return {ui::InteractiveStyle::Hover::ghost, 8, QMargins(6, 4, trailing, 4)};
}

bool ConnectorRowView::offersDisconnect() const { return controls().disconnect; }

bool ConnectorRowView::showsStatus() const { return controls().status; }

// Where a sheet row shows both controls, this gives the status button.
QWidget* ConnectorRowView::control() const { return showsStatus() ? static_cast<QWidget*>(status_) : disconnect_; }

QWidget* ConnectorRowView::statusButton() const { return status_; }

QString ConnectorRowView::statusLine() const {
    return HomeCardRules::statusLine(HomeCardRules::status(home_.connections(), connector_.slug), connector_.slug);
}

void ConnectorRowView::refresh() {
    const auto& model = home_.connections();
    const bool connected = model.isConnected(connector_.slug);
    const bool working = model.rowState(connector_.slug).kind == services::ConnectionsModel::RowState::Kind::working;
    const auto shown = controls();
    // On the card Tab reaches Disconnect of every connection that has one, drawn only once reached.
    disconnect_->setVisible(style_ == Style::card ? connected && !working : shown.disconnect);
    // A connected, idle card row without pointer or keyboard keeps the button visible to Tab but
    // unpainted, while the status icon shows in its place.
    disconnect_->setPainted(shown.disconnect);
    // Padding is the one part of the style that disconnectStyle() varies, so comparing it is
    // enough to tell whether the style has changed.
    if (const auto style = disconnectStyle(disconnect_->hasFocus()); style.padding != disconnect_->interactiveStyle().padding)
        disconnect_->setInteractiveStyle(style);
    status_->setVisible(shown.status);
    status_->icon = ConnectorLook::icon(HomeCardRules::status(model, connector_.slug), connected);
    status_->highlighted = style_ == Style::card && home_.hoveredConnector() == connector_.slug;
    // The click starts a connection, so the button is off once connected and while the row is
    // working; a second click cannot start another.
    status_->setEnabled(!connected && !working);
    status_->setAccessibleName(HomeCardRules::connectAccessibility(connector_, connected));
    status_->setAccessibleDescription(statusLine());
    // Comes after icon and highlighted are set, since it reads them to switch the badge.
    status_->follow();
    // The row's own size has not changed, so Qt would send no resize, yet the controls may have
    // appeared, vanished or changed width. The handler does not use its argument, which makes null
    // fine here.
    resizeEvent(nullptr);
    update();
}

bool ConnectorRowView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == disconnect_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) refresh();
    // The filter just watches: the event goes on to the button, which still handles its focus.
    return QWidget::eventFilter(watched, event);
}

// The vertical policy is fixed, so these heights are what a layout gives the row: 42 on a card, 59
// in the sheet.
QSize ConnectorRowView::sizeHint() const { return style_ == Style::card ? QSize(232, 42) : QSize(295, 24 + 18 + 2 + 15); }

void ConnectorRowView::resizeEvent(QResizeEvent*) {
    const QSize d = disconnect_->sizeHint();
    const QSize s = status_->sizeHint();
    // The status control stands 11.25 in from its box and is pulled back to the trailing edge.
    const qreal pull = style_ == Style::card ? 0 : 12 - 11.25;
    // Placed first, because Disconnect is measured from its x. In a sheet row 295 wide with a 24
    // wide status control, x is int(295 - 24 - 0.75) = 270, and Disconnect beside it ends at 270.
    status_->setGeometry(int(width() - s.width() - pull), (height() - s.height()) / 2, s.width(), s.height());
    // Beside the status control, Disconnect ends where that control begins; alone, 16 in from the edge.
    const int trailing = style_ == Style::card ? 0 : status_->isVisibleTo(this) ? width() - status_->x() : 16;
    // isVisibleTo(this) above answers for the row alone, so the place is also right before the
    // window is shown, when isVisible() would still be false.
    disconnect_->setGeometry(width() - trailing - d.width(), (height() - d.height()) / 2, d.width(), d.height());
}

void ConnectorRowView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QString statusLine = this->statusLine();
    qreal left = 0, logo = 22, nameSize = 14;
    if (style_ == Style::sheet) {
        // Inset by half the 0.75 pen so that the outline is not cut off at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(0.375, 0.375, -0.375, -0.375);
        p.fillPath(ui::Drawing::continuousRect(QRectF(rect()), 12), Qt::white);
        p.strokePath(ui::Drawing::continuousRect(r, 11.6), QPen(ui::Theme::lineSoft, 0.75));
        left = 12;
        logo = 20;
    }
    ConnectorLook::paintLogo(p, QRectF(left, (height() - logo) / 2, logo, logo), connector_.slug);
    // The text starts at 0 + 22 + 10 = 32 on a card and at 12 + 20 + 12 = 44 in the sheet.
    const qreal textLeft = left + logo + (style_ == Style::card ? 10 : 12);
    // When offered, Disconnect stands left of the status control or in its place, so it is the one
    // that limits the text.
    const QWidget* leftmost = offersDisconnect() ? static_cast<QWidget*>(disconnect_) : status_;
    const qreal textRight = leftmost->geometry().left() - 8;
    QFont name = ui::Font::system(nameSize);
    if (style_ == Style::sheet) name.setLetterSpacing(QFont::AbsoluteSpacing, -0.28);
    const QFont small = ui::Font::system(12);
    const qreal nameH = QFontMetricsF(name).height(), smallH = QFontMetricsF(small).height();
    const qreal gap = style_ == Style::card ? 1 : 2;
    // The two lines and the gap between them are centred as one block.
    const qreal top = (height() - nameH - gap - smallH) / 2;
    // In a very narrow row the controls may begin before the text does; the width then stays at 0
    // instead of going negative.
    const qreal w = std::max<qreal>(0, textRight - textLeft);
    p.setFont(name);
    p.setPen(ConnectorLook::ink);
    p.drawText(QRectF(textLeft, top, w, nameH), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(name).elidedText(connector_.displayName(), Qt::ElideRight, w));
    p.setFont(small);
    p.setPen(ConnectorLook::statusGrey);
    p.drawText(QRectF(textLeft, top + nameH + gap, w, smallH), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(small).elidedText(statusLine, Qt::ElideRight, w));
}

void ConnectorRowView::enterEvent(QEnterEvent*) {
    // The hover is kept in the home model and not in the row, so that controls() and the highlight
    // in refresh() read the same value.
    if (style_ == Style::card) home_.setHoveredConnector(connector_.slug);
}

void ConnectorRowView::leaveEvent(QEvent*) {
    // Clears the hover only if it is still this row's, so a late leave does not wipe out what
    // another row has set.
    if (style_ == Style::card && home_.hoveredConnector() == connector_.slug) home_.setHoveredConnector(std::nullopt);
}

namespace {

ui::TextButton* dialogButton(const QString& title, bool prominent, QWidget* parent) {
    ui::TextButton::Label l;
    l.text = title;
    l.font = ui::Font::system(14, QFont::DemiBold);
    l.font.setLetterSpacing(QFont::AbsoluteSpacing, -0.28);
    l.color = prominent ? QColor(Qt::white) : ConnectorLook::ink;
    // The prominent button swaps the colours of the plain one and drops its outline; height, font
    // and padding are the same for both, so they line up side by side.
    l.fill = prominent ? ConnectorLook::ink : QColor(Qt::white);
    l.stroke = prominent ? QColor(Qt::transparent) : ui::Theme::lineControl;
    l.plateRadius = 14;
    l.sidePadding = 20;
    l.height = 44;
    return new ui::TextButton(l, ui::InteractiveStyle{prominent ? ui::InteractiveStyle::Hover::fill : ui::InteractiveStyle::Hover::surface, 8, {}},
                             parent);
}

}  // namespace

DisconnectDialog::DisconnectDialog(const services::Connector& connector, std::function<void()> onCancel,
                                         std::function<void()> onDisconnect, QWidget* parent)
    : QDialog(parent) {
    setWindowFlag(Qt::FramelessWindowHint);
    setWindowTitle(title(connector));
    // The window is a rectangle, and only a rounded plate is painted in it; this lets the corners
    // outside the plate show what lies behind.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(343);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 24, 24, 20);
    header->setSpacing(8);
    QFont titleFont = ui::Font::system(18, QFont::Bold);
    header->addWidget(new ui::TextLabel(ui::TextBlock(title(connector), titleFont), ConnectorLook::ink), 1, Qt::AlignTop);
    close_ = ConnectorLook::closeButton(this);
    header->addWidget(close_, 0, Qt::AlignTop);
    column->addLayout(header);
    auto* notice = new ui::TextLabel(ui::TextBlock(services::Connector::disconnectNotice(connector), ui::Font::system(14), 5), ui::Theme::inkNotice);
    auto* noticeRow = new QHBoxLayout;
    noticeRow->setContentsMargins(24, 0, 24, 0);
    noticeRow->addWidget(notice);
    column->addLayout(noticeRow);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 24, 24, 24);
    buttons->setSpacing(12);
    buttons->addStretch(1);
    cancel_ = dialogButton(QStringLiteral("Cancel"), false, this);
    disconnect_ = dialogButton(QStringLiteral("Disconnect"), true, this);
    buttons->addWidget(cancel_);
    buttons->addWidget(disconnect_);
    column->addLayout(buttons);
    // The callback is captured by value because the lambda runs long after the constructor's
    // parameters are gone. Cancel and the close button share it.
    const auto cancel = [this, onCancel] {
        // Calling an empty std::function throws, so a caller may leave the callback out. It runs
        // before reject(), while the dialog is still open.
        if (onCancel) onCancel();
        reject();
    };
    connect(cancel_, &QAbstractButton::clicked, this, cancel);
    connect(close_, &QAbstractButton::clicked, this, cancel);
    // Return disconnects at once, as it confirms every confirmation; Tab reaches Cancel.
    ui::startKeyboardOn(disconnect_);
    connect(disconnect_, &QAbstractButton::clicked, this, [this, onDisconnect] {
        // The callback comes before accept(), so the disconnect is confirmed before the dialog
        // reports that it has finished.
        if (onDisconnect) onDisconnect();
        accept();
    });
    // A top-level window does not ask its layout for height-for-width: the wrapped texts set it here.
    setFixedHeight(layout()->totalHeightForWidth(343));
}

void DisconnectDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(ui::Drawing::continuousRect(rect(), 24), Qt::white);
}

ConnectorsSheet::ConnectorsSheet(HomeScreenModel& home, std::function<void()> onClose, QWidget* parent)
    : QDialog(parent), home_(home) {
    setWindowFlag(Qt::FramelessWindowHint);
    // Read out by its title as a window of its own; over the main window the sheet's host names it.
    setWindowTitle(title());
    setFixedWidth(343);
    setMaximumHeight(520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 24, 24, 20);
    auto* heading = new ui::TextLabel(ui::TextBlock(title(), ui::Font::system(18, QFont::Bold)), ConnectorLook::ink);
    header->addWidget(heading, 1, Qt::AlignVCenter);
    auto* close = ConnectorLook::closeButton(this);
    connect(close, &QAbstractButton::clicked, this, [this, onClose] {
        if (onClose) onClose();
        reject();
    });
    header->addWidget(close);
    column->addLayout(header);
    scroll_ = ui::pageScroll();
    auto* scroll = scroll_;
    list_ = new QWidget;
    auto* rows = new QVBoxLayout(list_);
    rows->setContentsMargins(24, 0, 24, 24);
    rows->setSpacing(16);
    // The list needs its layout before it is handed over, or the scroll area would not show it.
    // Handing it over also turns on its background fill, which is why that is switched off
    // afterwards.
    scroll->setWidget(list_);
    list_->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    // A changed list of connectors needs new rows; a change of a single connection is left to the
    // rows, which listen for it themselves.
    connect(&home_.connections(), &services::ConnectionsModel::connectorsChanged, this, &ConnectorsSheet::rebuild);
    connect(&home_, &HomeScreenModel::stateChanged, this, &ConnectorsSheet::presentDialog);
    rebuild();
}

// The scroll area guesses a capped height of its own: the sheet asks for the header and the whole list,
// up to its maximum, and past that the list scrolls.
int ConnectorsSheet::heightWithWholeList(int laidOut) const {
    // Swaps the scroll area's share of the height for the list's. With 300 laid out, 192 of it for
    // the scroll area, a list of 350 gives 458; a list of 450 would give 558 and is held at 520.
    return std::min(maximumHeight(), laidOut - scroll_->sizeHint().height() + list_->sizeHint().height());
}

QSize ConnectorsSheet::sizeHint() const { return {maximumWidth(), heightWithWholeList(layout()->sizeHint().height())}; }

int ConnectorsSheet::heightForWidth(int width) const { return heightWithWholeList(layout()->totalHeightForWidth(width)); }

QList<ConnectorRowView*> ConnectorsSheet::rows() const { return list_->findChildren<ConnectorRowView*>(); }

void ConnectorsSheet::rebuild() {
    // The constructor gave the list this very layout, so the cast holds.
    auto* rows = static_cast<QVBoxLayout*>(list_->layout());
    for (auto* r : this->rows()) {
        // Takes the row's layout item away. What is left for the loop below is the stretch, which
        // takeAt() hands over to be deleted.
        rows->removeWidget(r);
        // Deletion waits for the event loop, since the change that led here may have begun in one
        // of the row's own handlers.
        r->deleteLater();
    }
    while (rows->count() > 0) delete rows->takeAt(0);
    for (const auto& c : home_.connections().connectors())
        rows->addWidget(new ConnectorRowView(ConnectorRowView::Style::sheet, home_, c));
    // Takes up spare height so that a short list stays at the top with its rows close together.
    rows->addStretch(1);
    // Uses sizeHint(), so the sheet follows the length of the new list up to its maximum height.
    adjustSize();
}

// Each showing asks for a load; a changed list comes back through connectorsChanged and rebuild().
void ConnectorsSheet::showEvent(QShowEvent*) { home_.connections().load(); }

void ConnectorsSheet::presentDialog() {
    // The signal reaches a hidden sheet too, and dialog_ knows just the dialog this sheet opened;
    // without the test a hidden sheet could put up a dialog of its own.
    if (!isVisible()) return;
    // Over the whole window, above this sheet.
    DisconnectDialog::present(home_, window(), dialog_);
}

void DisconnectDialog::present(HomeScreenModel& home, QWidget* page, QPointer<DisconnectDialog>& asking) {
    // State changes come for other reasons than a new question, so this does nothing without a
    // pending one or while a dialog is already up.
    if (asking || !home.pendingDisconnect()) return;
    // A copy, so the texts below do not depend on what becomes of the model's pending value. The
    // lambdas do refer to the model itself, which must outlive the dialog.
    const services::Connector connector = *home.pendingDisconnect();
    auto* dialog = new DisconnectDialog(connector, [&home] { home.cancelDisconnect(); }, [&home] { home.confirmDisconnect(); });
    // Deleting the dialog on close also clears the caller's QPointer, which lets the next question
    // through.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Covers Escape, which closes the dialog without either callback. After Cancel it is a second
    // call, so cancelDisconnect() has to accept having nothing pending; after Disconnect it
    // follows confirmDisconnect().
    connect(dialog, &QDialog::finished, dialog, [&home] { home.cancelDisconnect(); });
    // Known as the one asking before it shows: coming up under the pointer ends the row's hover, and the
    // model's change that follows must not ask a second time.
    asking = dialog;
    ui::SheetHost::present(page, dialog, title(connector));
}

void ConnectorsSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}

}  // namespace orvelle::screens
