/*
 * Lays out the dashboard: a sidebar beside a stack of four pages, the languages tour over them,
 * toasts over that, and sheets presented on top. The sidebar, the home cards, opened links and
 * requests for a language picker all change the page through setDestination, which keeps the
 * stack, the sidebar, the keyboard, the telemetry and the tour in step. The view owns the
 * session's models and the pages refer to them, so the order of building and of tearing down
 * matters. Showing the view loads what the pages need and starts the timed tasks, and hiding it
 * stops them.
 */
#include "app/DashboardView.h"

#include "app/AccountDeletion.h"
#include "app/DashboardTasks.h"
#include "app/DictionaryHomeSource.h"
#include "app/LanguagesTourLayer.h"
#include "dictionary/DictionaryModel.h"
#include "dictionary/DictionaryScreen.h"
#include "input/shortcut/DictationShortcut.h"
#include "onboarding/SystemPermissions.h"
#include "screens/ConnectorViews.h"
#include "screens/HistoryScreen.h"
#include "screens/HomeScreen.h"
#include "screens/HomeScreenModel.h"
#include "ui/AccessibleRole.h"
#include "ui/InfoHintLayer.h"
#include "ui/SheetHost.h"
#include "ui/TabStops.h"
#include "ui/TitledSheet.h"
#include "settingsmodels/LoginItem.h"
#include "settings/DeleteAccountSheet.h"
#include "settings/LanguagesSheet.h"
#include "settings/ProfileScreen.h"
#include "input/shortcut/ShortcutPicker.h"
#include "input/shortcut/ShortcutPickerModel.h"
#include "settingsmodels/PrivacySettingsOpener.h"
#include "settingsmodels/SpokenLanguage.h"
#include "telemetry/TelemetryStack.h"
#include "ui/ToastHost.h"
#include "ui/ToastView.h"
#include "updates/UpdateNotice.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace orvelle::app {

namespace {

// A sheet of the profile screen, modal over the dashboard; it goes when it asks to close.
void presentSheet(QWidget* host, const std::function<ui::TitledSheet(std::function<void()> close)>& make,
                  std::function<void()> onClose) {
    // make needs the close function before there is a sheet to close, so the two share a cell that
    // is filled once make has returned. The cell holds a QPointer: a sheet already destroyed is
    // passed over, and a close called while make still runs finds null and only calls onClose.
    auto made = std::make_shared<QPointer<QWidget>>();
    const auto [sheet, title] = make([made, onClose = std::move(onClose)] {
        // deleteLater rather than delete, because close may be called from a control inside the
        // sheet, whose code has to return before the widget goes.
        if (*made) {
            (*made)->hide();
            (*made)->deleteLater();
        }
        if (onClose) onClose();
    });
    *made = sheet;
    ui::InfoHintLayer::install(sheet);
    ui::SheetHost::present(host, sheet, title);
}

}  // namespace

// The order of building counts. The sidebar and the pages come before the tour layer and the
// tasks, which reach them through connections and callbacks, and the first notice and the first
// destination come last, since they touch the pages and the sidebar.
DashboardView::DashboardView(AppModel& model, std::unique_ptr<DashboardModels> models, QWidget* parent)
    : QWidget(parent), model_(model), models_(std::move(models)) {
    setFixedSize(fixedSize);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new screens::DashSidebar(Destination::home, currentShortcut(), this);
    row->addWidget(sidebar_);
    row->addWidget(makeDetail(), 1);
    connect(sidebar_, &screens::DashSidebar::destinationChanged, this,
            [this](Destination d) { setDestination(d); });

    // The tour lies over the screens; toasts stay above it.
    tourLayer_ = new LanguagesTourLayer(model_.spokenLanguages(), model_.clock(), [this] { return tourTargets(); }, this);
    connect(profileScreen_, &settings::ProfileScreen::languagesTargetChanged, tourLayer_, &LanguagesTourLayer::targetsMoved);
    // The callbacks read the page, the window and the shortcut when they are called, not when the
    // tasks are made, so the toast names the shortcut in force as it appears.
    tasks_ = new DashboardTasks(
        model_.hooks().note<6>(
            QStringLiteral("DashboardTasks::Inputs"),
            DashboardTasks::Inputs{
                .languages = model_.spokenLanguages(),
                .toasts = models_->toasts(),
                .defaults = model_.defaults(),
                .destination = [this] { return destination_; },
                .isActiveWithKeyWindow =
                    [] { return QGuiApplication::applicationState() == Qt::ApplicationActive && QApplication::activeWindow(); },
                .shortcutName = [this] { return input::DictationShortcuts::spokenName(model_.dictationShortcut()); },
            }),
        model_.clock(), this);

    auto* host = new ui::ToastHost(&models_->toasts(), this);
    host->setGeometry(rect());
    host->raise();
    ui::InfoHintLayer::install(this);

    connect(&model_.openLinks(), &screens::OpenLinks::pendingChanged, this, &DashboardView::openPendingScreen);
    // The strip asks for a language picker: the profile holds them and opens the one asked for as it shows.
    const auto toProfile = [this] { setDestination(Destination::you); };
    connect(&model_.spokenLanguages(), &settingsmodels::SpokenLanguages::pickerRequestChanged, this, toProfile);
    connect(&model_.translation(), &settingsmodels::Translation::pickerRequestChanged, this, toProfile);
    // The flag is tested because the signal tells of a change and not of its direction:
    // showSaveFailure dismisses the failure, and a change that follows from that must not bring a
    // second toast.
    connect(&model_.settings(), &services::PreferencesModel::saveFailedChanged, this, [this] {
        if (model_.settings().saveFailed()) showSaveFailure();
    });
    connect(models_.get(), &DashboardModels::updateNoticeChanged, this, &DashboardView::refreshUpdateNotice);
    connect(&model_, &AppModel::sessionSwitched, this, &DashboardView::sessionSwitched);
    connect(&model_.pushToTalk(), &input::PushToTalk::shortcutChanged, this,
            [this] { sidebar_->setShortcut(currentShortcut()); });
    // The signal tells only of later changes; this gives both pages the notice that already holds.
    refreshUpdateNotice();
    setDestination(Destination::home);
}

DashboardView::~DashboardView() {
    // The screens and the toast host refer to the models and the toast centre held here: they go first.
    delete connectorsSheet_;
    delete tasks_;
    // setDestination and hideEvent test this pointer, so a call that comes while the children are
    // being deleted passes the tasks by.
    tasks_ = nullptr;
    // Left to the base class, the children would be deleted after this class's members, when
    // models_ is already gone.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

TelemetryScreen DashboardView::telemetryScreen(Destination destination) {
    switch (destination) {
        case Destination::home: return TelemetryScreen::dashboard;
        case Destination::dictionary: return TelemetryScreen::dictionary;
        case Destination::history: return TelemetryScreen::history;
        case Destination::you: return TelemetryScreen::account;
    }
    // Reached only by a value outside the cases above. As the switch has no default, a compiler
    // can warn about a destination added without a case.
    return TelemetryScreen::dashboard;
}

screens::DashShortcut DashboardView::currentShortcut() {
    return screens::DashShortcut::of(model_.dictationShortcut());
}

QWidget* DashboardView::makeDetail() {
    auto* outer = new QWidget(this);
    auto* pad = new QVBoxLayout(outer);
    // There is no margin on the left, where the sidebar stands; the other three sides leave 12
    // pixels of the view's background around the card.
    pad->setContentsMargins(0, 12, 12, 12);
    auto* card = new QWidget(outer);
    // A plain child widget doesn't fill itself from its palette unless told to; without this the
    // view's background would show through in place of white.
    card->setAutoFillBackground(true);
    QPalette p = card->palette();
    p.setColor(QPalette::Window, Qt::white);
    card->setPalette(p);
    pad->addWidget(card);
    screens_ = new QStackedLayout(card);

    // In the order of the destinations, which index the stack.
    homeScreen_ = makeHome(card);
    screens_->addWidget(homeScreen_);
    dictionaryScreen_ = new dictionary::DictionaryScreen(
        models_->dictionary(),
        model_.hooks().note<3>(QStringLiteral("DictionaryScreen::Services"),
                            dictionary::DictionaryScreen::Services{
                                .toasts = models_->toasts(), .defaults = model_.defaults(), .track = models_->track()}),
        card);
    screens_->addWidget(dictionaryScreen_);
    screens_->addWidget(makeHistory(card));
    profileScreen_ = makeProfile(card);
    screens_->addWidget(profileScreen_);
    // A page holds the keyboard itself while it has no control (History while it loads, or empty): a
    // screen reader then names the page.
    for (const Destination d : screens::DashSidebar::allDestinations()) {
        // The cast relies on the pages having been added in the order of the enumerators. Moving
        // an enumerator or an addWidget call alone would show and name the wrong page.
        QWidget* page = screens_->widget(static_cast<int>(d));
        ui::AccessibleRole::assign(*page, QAccessible::Pane);
        page->setAccessibleName(label(d));
    }
    return outer;
}

screens::HomeScreen* DashboardView::makeHome(QWidget* card) {
    DashboardModels* models = models_.get();
    // Two of the actions turn the page of this view, while the restart goes to the session's
    // models, which this view keeps until the pages are deleted.
    return new screens::HomeScreen(
        models_->home(),
        model_.hooks().note<3>(QStringLiteral("HomeScreen::Actions"),
                            screens::HomeScreen::Actions{
                                .onViewDictionary = [this] { setDestination(Destination::dictionary); },
                                .onViewHistory = [this] { setDestination(Destination::history); },
                                .onRestartForUpdate = [models] { models->restartForUpdate(); },
                            }),
        card);
}

screens::HistoryScreen* DashboardView::makeHistory(QWidget* card) {
    return new screens::HistoryScreen(
        models_->history(),
        // The catalogue's names, as the profile shows them; a code it lacks is shown as it is.
        [](const QString& code) -> std::optional<QString> {
            if (auto entry = settingsmodels::SpokenLanguage::find(code)) return entry->name;
            return std::nullopt;
        },
        model_.applicationIcons(), card);
}

settings::ProfileScreen* DashboardView::makeProfile(QWidget* card) {
    // The services and hooks come with the session's models; the sheets are this view's.
    settings::ProfileScreen::Sheets sheets{
        .onChangeShortcut =
            [this] {
                // Nothing is due after this sheet closes, so the last argument is an empty
                // function, which presentSheet tests for before calling.
                presentSheet(
                    this,
                    [this](auto close) {
                        auto* picker = new input::ShortcutPickerModel(model_.pushToTalk(), model_.defaults(), close);
                        auto* sheet = new input::ShortcutPicker(*picker, this);
                        // The picker model has to exist before the sheet that is built on it, so
                        // it becomes the sheet's child only now; from here on the two are
                        // destroyed together.
                        picker->setParent(sheet);
                        return ui::TitledSheet{sheet, input::ShortcutPicker::title()};
                    },
                    {});
            },
        .presentSpokenLanguages =
            [this](std::function<void()> onClose) {
                // onClose is handed on to presentSheet, so it runs when the sheet closes and not
                // when it has been presented.
                presentSheet(
                    this,
                    [this](auto close) {
                        return ui::TitledSheet{settings::LanguagesSheet::spoken(model_.spokenLanguages(), close, this),
                                               settings::LanguagesSheet::spokenTexts.title};
                    },
                    std::move(onClose));
            },
        .presentTranslationLanguages =
            [this](std::function<void()> onClose) {
                presentSheet(
                    this,
                    [this](auto close) {
                        return ui::TitledSheet{settings::LanguagesSheet::translation(model_.translation(), close, this),
                                               settings::LanguagesSheet::translationTexts.title};
                    },
                    std::move(onClose));
            },
        .presentDeleteAccount =
            [this](std::function<void(const services::DeletionFeedback&)> onDelete, std::function<void()> onClose) {
                presentSheet(
                    this,
                    [this, onDelete](auto close) {
                        auto* survey = new settingsmodels::DeleteAccountSheetModel(
                            settingsmodels::DeleteAccountSheetModel::Purpose::deleteAccount,
                            [onDelete, close](const services::DeletionFeedback& feedback) {
                                // The feedback is handed over while the sheet still stands. close
                                // then runs onClose too, so a confirmed deletion calls both
                                // functions, and a cancelled one only onClose.
                                onDelete(feedback);
                                close();
                            },
                            close);
                        auto* sheet = new settings::DeleteAccountSheet(*survey, this);
                        // Owned by its sheet, as the shortcut picker's model is.
                        survey->setParent(sheet);
                        return ui::TitledSheet{sheet, survey->title()};
                    },
                    std::move(onClose));
            },
    };
    return new settings::ProfileScreen(models_->profileInputs(std::move(sheets)), model_.clock(), card);
}

// May be called with the page already shown: the stack and the sidebar are set again and the
// dictionary may load, but no screen view is recorded, the tour stays as it is and no signal goes
// out.
void DashboardView::setDestination(Destination destination) {
    const bool changed = destination != destination_;
    // Stored before the sidebar is told. Should the sidebar's own signal lead back into this
    // method, the two destinations are equal by then and nothing is reported twice.
    destination_ = destination;
    // A control of the page going away had the keyboard (its "View All", say): it goes to the new page's
    // first control, not to whichever control that page had last time.
    QWidget* leaving = screens_->currentWidget();
    // Has to be asked before the stack turns, because a page loses the keyboard as it hides.
    const bool keyboardOnPage = changed && leaving && ui::holdsKeyboard(leaving);
    if (keyboardOnPage) {
        // Moved once, to where it ends: not along the chain as the old page hides (to the sidebar), nor
        // back to the control the new page had the last time (which it may be making anew, out of sight).
        if (QWidget* remembered = screens_->widget(static_cast<int>(destination))->focusWidget()) remembered->clearFocus();
        holdingKeyboard_ = true;
    }
    screens_->setCurrentIndex(static_cast<int>(destination));
    // Cleared as soon as the stack has turned; left set, it would stop Tab from moving the
    // keyboard in the dashboard.
    holdingKeyboard_ = false;
    if (keyboardOnPage) {
        // A page still waiting for its controls holds it itself, and hands it on as they come.
        QWidget* page = screens_->currentWidget();
        QWidget* first = ui::firstControl(page);
        (first ? first : page)->setFocus(Qt::OtherFocusReason);
    }
    sidebar_->setDestination(destination);
    // Home is included because its card draws on the same dictionary model. This does not depend
    // on changed, so choosing the current page again also gives an idle dictionary the chance to
    // load.
    if (destination == Destination::dictionary || destination == Destination::home) models_->dictionary().loadIfIdle();
    if (changed) {
        model_.telemetry().app.screenViewed(telemetryScreen(destination));
        if (tasks_) tasks_->destinationChanged(destination);
        if (tourLayer_) {
            tourLayer_->refreshTargets();
            // The profile page lays its rows out on the next turn.
            tourLayer_->targetsMoved();
        }
        emit destinationChanged();
    }
}

bool DashboardView::focusNextPrevChild(bool next) {
    // When a widget that has the keyboard hides, Qt asks for the next one in the chain, and the
    // request climbs from parent to parent up to the window. Answering true without moving
    // anything leaves the choice to setDestination.
    if (holdingKeyboard_) return true;
    return QWidget::focusNextPrevChild(next);
}

void DashboardView::openPendingScreen() {
    if (!isVisible()) return;  // followed when the dashboard comes on screen
    const auto route = screens::DashSidebar::takePendingScreen(model_.openLinks());
    // No route means there is nothing to follow, and the current page stays.
    if (!route) return;
    // The page turns first, so the connectors' screen view is recorded after the page's and stands
    // as the latest.
    setDestination(route->destination);
    if (route->showsConnectors) showConnectors();
}

void DashboardView::showConnectors() {
    // There is one connectors sheet at a time: a second request brings the open one forward and
    // records no further screen view.
    if (connectorsSheet_) {
        connectorsSheet_->raise();
        return;
    }
    auto* sheet = new screens::ConnectorsSheet(models_->home(), [this] { endConnectors(); });
    // Closing also deletes the sheet, so endConnectors has no more to do than close it.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    ui::InfoHintLayer::install(sheet);
    // However it goes (its close button, Escape), the screen beneath is the one viewed again.
    connect(sheet, &QDialog::finished, this, &DashboardView::endConnectors);
    connectorsSheet_ = sheet;
    ui::SheetHost::present(this, sheet, screens::ConnectorsSheet::title());
    model_.telemetry().app.screenViewed(TelemetryScreen::connectorsAll);
}

// One closing can come here twice: from the sheet's callback, and again from the finished signal
// that closing brings. The pointer is taken out of the member before close is called, so the
// second call finds null and returns, and the return to the page beneath is recorded once.
void DashboardView::endConnectors() {
    QPointer<QWidget> sheet = std::exchange(connectorsSheet_, nullptr);
    if (!sheet) return;
    sheet->close();
    model_.telemetry().app.screenViewed(telemetryScreen(destination_));
}

void DashboardView::refreshUpdateNotice() {
    // Computed once for both pages; two calls could straddle a change and leave the pages showing
    // different notices.
    const auto notice = models_->updateNotice();
    homeScreen_->setUpdateNotice(notice);
    profileScreen_->setUpdateNotice(notice);
}

// A dictionary that has not loaded yet holds no words to replace, so it is left to loadIfIdle
// instead of being reloaded here.
void DashboardView::sessionSwitched(bool active) {
    if (!active) return;
    // Another account: its words replace the last one's.
    if (models_->dictionary().hasLoadedOnce()) models_->dictionary().reload();
    // The recent dictations on the home card belong to the account as well, so they are refreshed
    // even if the history itself reports no change.
    models_->home().historyDidChange();
}

void DashboardView::showSaveFailure() {
    // The toast takes over telling the user, so the failure is dismissed first. The retry holds
    // the settings model and not this view.
    model_.settings().dismissSaveFailure();
    services::PreferencesModel* settings = &model_.settings();
    models_->toasts().showFailure(QStringLiteral("Your change wasn’t saved"), [settings] { settings->retrySave(); });
}

void DashboardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), background);
}

void DashboardView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.settings().load();
    models_->dictionary().loadIfIdle();
    // Qt marks a widget visible before it sends the show event, so the visibility test in
    // openPendingScreen passes here and a link that came while the dashboard was hidden is
    // followed.
    openPendingScreen();
    tasks_->appeared();
}

// Qt can also send hide and show events when the window is minimised and restored, so the tasks
// may be stopped and started again without the dashboard being closed.
void DashboardView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (tasks_) tasks_->disappeared();
}

// The rectangles are in this view's coordinates, so the sidebar's anchor is shifted by the
// sidebar's position: an anchor at x 10 in a sidebar placed at x 0 stays at 10. The languages
// entry is missing while the profile page is hidden or gives no row, and a caller has to allow for
// that.
QHash<settingsmodels::TourTarget, QRectF> DashboardView::tourTargets() const {
    QHash<settingsmodels::TourTarget, QRectF> targets;
    targets.insert(settingsmodels::TourTarget::you, sidebar_->tourAnchor().translated(sidebar_->mapTo(this, QPoint(0, 0))));
    if (profileScreen_ && profileScreen_->isVisible())
        if (const auto row = profileScreen_->languagesTarget(this)) targets.insert(settingsmodels::TourTarget::languages, *row);
    return targets;
}

}  // namespace orvelle::app
