/*
 * Lays out the dashboard as a sidebar of buttons beside a stack of pages, with a toast layer above
 * both. Sidebar clicks and screen links both end in setDestination, which selects the page, marks
 * the matching row and reports the change. Pages and rows are found by the numeric value of
 * Destination, so the enum, the sidebar list and the order in which makeDetail adds pages must
 * agree. Both halves have to be built before refreshAccount or setDestination runs, because these
 * write to widgets made there.
 */
#include "app/MacDashboardView.h"

#include "app/TelemetryBridge.h"
#include "screens/MacHistoryScreen.h"
#include "ui/MacFont.h"
#include "ui/MacTextButton.h"
#include "ui/MacTheme.h"
#include "ui/MacToastHost.h"
#include "ui/MacToastView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace orvelle {

namespace {

// Colours the text through WindowText, the palette role a QLabel draws with. Wrapping is on for
// every label made here, so long text grows downwards instead of widening the page.
QLabel* text(const QString& content, qreal size, QFont::Weight weight, QColor colour, QWidget* parent) {
    auto* label = new QLabel(content, parent);
    label->setFont(MacFont::system(size, weight));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    label->setWordWrap(true);
    return label;
}

MacTextButton* button(const QString& title, QWidget* parent) {
    MacTextButton::Label label;
    label.text = title;
    label.font = MacFont::system(14, QFont::Medium);
    label.color = MacTheme::ink;
    label.sidePadding = 10;
    label.height = 32;
    MacInteractiveStyle style;
    style.hover = MacInteractiveStyle::Hover::ground;
    style.radius = 8;
    return new MacTextButton(label, style, parent);
}

}  // namespace

MacDashboardView::MacDashboardView(MacAppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), toasts_(model.clock(), announcer_, this) {
    // Comes first because the toast host below copies rect(), which must already be the final 1140
    // by 700.
    setFixedSize(fixedSize);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(makeSidebar());
    auto* detail = makeDetail();
    row->addWidget(detail, 1);

    // The host is not in the row layout, so it is sized by hand to cover the window. One
    // setGeometry is enough as the window cannot be resized, and raise() keeps toasts above the
    // sidebar and pages.
    auto* host = new MacToastHost(&toasts_, this);
    host->setGeometry(rect());
    host->raise();

    connect(&model_.openLinks(), &screens::MacOpenLinks::pendingChanged, this, &MacDashboardView::openPendingScreen);
    connect(&model_.auth(), &AuthStore::stateChanged, this, &MacDashboardView::refreshAccount);
    // Only a signal that finds the flag set shows a toast; one that finds it cleared is ignored.
    connect(&model_.settings(), &PreferencesModel::saveFailedChanged, this, [this] {
        if (model_.settings().saveFailed()) showSaveFailure();
    });
    refreshAccount();
    // destination_ already starts as home, so this call selects the page and marks the row without
    // sending a screen view or destinationChanged.
    setDestination(Destination::home);
}

QString MacDashboardView::label(Destination destination) {
    switch (destination) {
        case Destination::home: return QStringLiteral("Home");
        case Destination::dictionary: return QStringLiteral("Your Dictionary");
        case Destination::history: return QStringLiteral("History");
        case Destination::you: return QStringLiteral("Profile");
    }
    return {};
}

// Returns string literals, so the pointer stays valid for the whole run. The reported names are
// separate from the visible labels: Home reports "dashboard" and Profile reports "account", and
// rewording a label leaves them unchanged.
const char* MacDashboardView::telemetryScreen(Destination destination) {
    switch (destination) {
        case Destination::home: return "dashboard";
        case Destination::dictionary: return "dictionary";
        case Destination::history: return "history";
        case Destination::you: return "account";
    }
    return "dashboard";
}

QWidget* MacDashboardView::makeSidebar() {
    auto* side = new QWidget(this);
    side->setFixedWidth(240);
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(20, 28, 12, 20);
    column->setSpacing(4);
    column->addWidget(text(QStringLiteral("Orvelle"), 20, QFont::DemiBold, MacTheme::ink, side));
    column->addSpacing(16);
    // This order has to follow the enum values, because setDestination compares a row's index in
    // rows_ with the destination's number: History is value 2 and must be the third button.
    for (auto d : {Destination::home, Destination::dictionary, Destination::history, Destination::you}) {
        auto* b = button(label(d), side);
        connect(b, &QAbstractButton::clicked, this, [this, d] { setDestination(d); });
        rows_.push_back(b);
        column->addWidget(b, 0, Qt::AlignLeft);
    }
    column->addStretch(1);
    // Stays blank until refreshAccount fills in the email address.
    account_ = text({}, 12, QFont::Normal, MacTheme::inkSecondary, side);
    column->addWidget(account_);
    return side;
}

QWidget* MacDashboardView::makeDetail() {
    auto* outer = new QWidget(this);
    auto* pad = new QVBoxLayout(outer);
    pad->setContentsMargins(0, 12, 12, 12);
    auto* card = new QWidget(outer);
    // A plain child widget does not paint its palette's Window colour by itself; without this the
    // grey behind the card would show through.
    card->setAutoFillBackground(true);
    QPalette p = card->palette();
    p.setColor(QPalette::Window, Qt::white);
    card->setPalette(p);
    pad->addWidget(card);
    screens_ = new QStackedLayout(card);

    // Adds a page holding a title at layout index 0, a body at 1 and a stretch at 2, and appends
    // it to the stack. The order of these calls therefore decides each page's index. bodyOut, when
    // given, receives the body label.
    auto page = [&](const QString& title, const QString& body, QLabel** bodyOut = nullptr) {
        auto* w = new QWidget(card);
        auto* column = new QVBoxLayout(w);
        column->setContentsMargins(40, 36, 40, 36);
        column->setSpacing(12);
        column->addWidget(text(title, 26, QFont::DemiBold, MacTheme::ink, w));
        auto* b = text(body, 14, QFont::Normal, MacTheme::inkSecondary, w);
        column->addWidget(b);
        if (bodyOut) *bodyOut = b;
        column->addStretch(1);
        screens_->addWidget(w);
        return w;
    };
    page(QStringLiteral("Home"), QStringLiteral("Hold the shortcut, speak, and your words land where you type."),
         &homeText_);
    page(QStringLiteral("Your Dictionary"), QStringLiteral("Words Orvelle should always spell your way."));
    MacAppModel* model = &model_;
    // The history model reaches the account only through these callbacks, so the user is looked up
    // at each call and not fixed when the page is built.
    screens::HistoryScreenEnvironment environment{
        [model]() -> std::optional<QString> {
            // A user id counts only while the state is signedIn; in any other state the answer is
            // empty, even if the store still holds a user.
            if (model->auth().state().kind != AuthStore::State::Kind::signedIn) return std::nullopt;
            const auto user = model->auth().currentUser();
            return user ? std::optional(user->id) : std::nullopt;
        },
        [model](const QString& userID) { return model->historyStore(userID); },
        {},
        &screens::HistoryScreenEnvironment::copyToClipboard};
    // Has to exist before the screen below, which is built on a reference to it. That screen is
    // added third, at index 2, to match Destination::history.
    history_ = std::make_unique<screens::MacHistoryScreenModel>(std::move(environment), &toasts_);
    screens_->addWidget(new screens::MacHistoryScreen(
        *history_,
        [](const QString& code) -> std::optional<QString> {
            // QLocale falls back to the C locale for a code it does not know, so C is read as "no
            // name". For example, "de" gives "German".
            const QLocale locale(code);
            if (locale.language() == QLocale::C) return std::nullopt;
            return QLocale::languageToString(locale.language());
        },
        screens::ApplicationIcons::shared(), card));
    auto* you = page(QStringLiteral("Profile"), {});
    auto* signOut = button(QStringLiteral("Sign out"), you);
    signOut->setObjectName(QStringLiteral("signOut"));
    // Index 2 puts the button after the title and body but before the stretch, so it sits under
    // the text and not at the bottom. The cast holds because page() gives each page a QVBoxLayout.
    static_cast<QVBoxLayout*>(you->layout())->insertWidget(2, signOut, 0, Qt::AlignLeft);
    connect(signOut, &QAbstractButton::clicked, this, [this] { model_.auth().signOut(); });
    return outer;
}

void MacDashboardView::refreshAccount() {
    const auto user = model_.auth().currentUser();
    account_->setText(user ? user->email : QString());
}

void MacDashboardView::setDestination(Destination destination) {
    // Compared before destination_ is overwritten, otherwise no change would ever be seen.
    const bool changed = destination != destination_;
    destination_ = destination;
    screens_->setCurrentIndex(static_cast<int>(destination));
    for (int i = 0; i < rows_.size(); ++i) {
        // This is a copy of the row's label, so the new fill takes effect only through setLabel
        // below.
        auto l = rows_[i]->label();
        l.fill = i == static_cast<int>(destination) ? QColor(Qt::white) : QColor(Qt::transparent);
        l.plateRadius = 8;
        rows_[i]->setLabel(l);
    }
    // Choosing the current page again repaints the rows but reports nothing. The signal goes out
    // last, when page, rows and destination_ already agree.
    if (changed) {
        telemetrybridge::screenViewed(model_.telemetry(), telemetryScreen(destination));
        emit destinationChanged();
    }
}

// Runs both when a link arrives and when the window is shown. While hidden it returns before
// take(), so the link stays in the model for showEvent to pick up.
void MacDashboardView::openPendingScreen() {
    if (!isVisible()) return;  // followed when the dashboard comes on screen
    const auto screen = model_.openLinks().take();
    if (!screen) return;
    switch (*screen) {
        case screens::MacOpenLinks::Screen::permissions: setDestination(Destination::you); break;
        case screens::MacOpenLinks::Screen::connectors:
            setDestination(Destination::home);
            isShowingConnectors_ = true;
            break;
        case screens::MacOpenLinks::Screen::home: setDestination(Destination::home); break;
    }
}

void MacDashboardView::showSaveFailure() {
    model_.settings().dismissSaveFailure();
    PreferencesModel* settings = &model_.settings();
    // The retry captures the settings model and not the view, so it uses nothing of this widget
    // when it runs.
    toasts_.showFailure(QStringLiteral("Your change wasn’t saved"), [settings] { settings->retrySave(); });
}

// This grey shows behind the sidebar and around the white card, since those containers do not fill
// their own background.
void MacDashboardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), background);
}

void MacDashboardView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    openPendingScreen();
}

}  // namespace orvelle
