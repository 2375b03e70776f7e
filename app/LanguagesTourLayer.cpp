#include "app/LanguagesTourLayer.h"

#include "settings/LanguagesTour.h"
#include "settingsmodels/SpokenLanguages.h"
#include "ui/InteractiveStyle.h"
#include "ui/TabStops.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>

namespace orvelle::app {

namespace {
constexpr auto frame = std::chrono::milliseconds(16);
}

LanguagesTourLayer::LanguagesTourLayer(settingsmodels::SpokenLanguages& languages, Clock& clock, Targets targets, QWidget* host)
    : QWidget(host), languages_(languages), clock_(clock), targets_(std::move(targets)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(host->rect());
    host->installEventFilter(this);
    follow_.setSingleShot(true);
    connect(&follow_, &QTimer::timeout, this, &LanguagesTourLayer::refreshTargets);
    connect(&languages_, &settingsmodels::SpokenLanguages::tourChanged, this, &LanguagesTourLayer::stepChanged);
    connect(&languages_, &settingsmodels::SpokenLanguages::tourShownChanged, this, &LanguagesTourLayer::shownChanged);
    // A tour left under way by an earlier dashboard shows again at once.
    setOpacity(languages_.isTourShown() ? 1 : 0);
    stepChanged();
    shownChanged();
}

void LanguagesTourLayer::stepChanged() {
    const auto step = languages_.tour();
    if (!step) {
        if (tour_) tour_->deleteLater();
        tour_ = nullptr;
        hide();
        return;
    }
    if (!tour_) {
        settingsmodels::SpokenLanguages* languages = &languages_;
        tour_ = new settings::LanguagesTour([languages] { languages->setTour(settingsmodels::LanguagesTourStep::openYou); },
                                     [languages] { languages->endTour(); }, this);
        tour_->setGeometry(rect());
    }
    tour_->setStep(*step, languages_.hasAsked(), languages_.summary());
    refreshTargets();
    tour_->show();
    show();
    focusCard();
}

void LanguagesTourLayer::focusCard() {
    // The keyboard meets the card first, as the eye does, not the dimmed page behind it.
    if (!tour_ || !languages_.isTourShown()) return;
    if (QWidget* first = ui::firstTabStop(tour_->card())) first->setFocus(Qt::OtherFocusReason);
}

void LanguagesTourLayer::targetsMoved() {
    if (tour_) follow_.start(0);
}

void LanguagesTourLayer::shownChanged() {
    const bool shown = languages_.isTourShown();
    // The dim swallows clicks only while the tour can be seen.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    focusCard();
    if (!isVisible() && !tour_) {
        setOpacity(shown ? 1 : 0);
        return;
    }
    fadeFrom_ = opacity_;
    fadeStart_ = clock_.now();
    const qreal to = shown ? 1 : 0;
    const QEasingCurve curve = ui::Animation::easeInOut(fade).curve;
    fadeTick_ = clock_.every(frame, this, [this, to, curve] {
        const double t = std::min(1.0, toSeconds(clock_.now() - fadeStart_) / toSeconds(fade));
        setOpacity(fadeFrom_ + (to - fadeFrom_) * curve.valueForProgress(t));
        if (t >= 1.0) fadeTick_.cancel();
    });
    // The last frame lands exactly on the end of the fade.
    fadeEnd_ = clock_.after(fade, this, [this, to] {
        fadeTick_.cancel();
        setOpacity(to);
    });
}

void LanguagesTourLayer::setOpacity(qreal value) {
    opacity_ = value;
    // The effect draws the whole dashboard-sized layer into an offscreen image on every frame and keeps
    // it; it is only needed while partly see-through. Fully shown the layer draws directly, and fully
    // hidden it takes a fresh effect so the last fading frame's image is let go.
    if (value >= 1) {
        setGraphicsEffect(nullptr);
        effect_ = nullptr;
    } else if (!effect_ || (value <= 0 && effect_->opacity() > 0)) {
        effect_ = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect_);
    }
    if (effect_) effect_->setOpacity(value);
}

void LanguagesTourLayer::refreshTargets() {
    if (!tour_ || !targets_) return;
    auto targets = targets_();
    if (targets == lastTargets_ && tour_ == targetsOf_) return;
    lastTargets_ = targets;
    targetsOf_ = tour_;
    tour_->setTargets(std::move(targets));
}

bool LanguagesTourLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        if (tour_) tour_->setGeometry(rect());
        refreshTargets();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace orvelle::app
