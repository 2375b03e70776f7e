#pragma once

#include "core/Clock.h"
#include "settings/LanguagesTour.h"

#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;

namespace orvelle::settingsmodels { class SpokenLanguages; }
namespace orvelle::app {


// The languages tour laid over the whole dashboard while the spoken-language settings hold a step: opaque
// and taking clicks while the tour is shown, transparent and letting clicks through while it is not, the
// change of visibility eased in and out over 0.3 s on the given clock.
class LanguagesTourLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr auto fade = std::chrono::milliseconds(300);
    using Targets = std::function<QHash<settingsmodels::TourTarget, QRectF>()>;

    // `targets` gives where the pointed-at controls are, in `host`'s coordinates.
    LanguagesTourLayer(settingsmodels::SpokenLanguages& languages, Clock& clock, Targets targets, QWidget* host);

    settings::LanguagesTour* tour() const { return tour_; }
    qreal opacity() const { return opacity_; }
    // Reads the targets again (the screens moved).
    void refreshTargets();
    // A pointed-at control moved: the hole follows once the layout pass that moved it is over. Told
    // rather than polled, so an open dashboard with the tour waiting costs nothing while nothing moves.
    void targetsMoved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stepChanged();
    void shownChanged();
    void focusCard();
    void setOpacity(qreal value);

    settingsmodels::SpokenLanguages& languages_;
    Clock& clock_;
    Targets targets_;
    QPointer<settings::LanguagesTour> tour_;
    QGraphicsOpacityEffect* effect_ = nullptr;
    qreal opacity_ = 0;
    qreal fadeFrom_ = 0;
    Instant fadeStart_{};
    TimerHandle fadeTick_;
    TimerHandle fadeEnd_;
    QTimer follow_;  // coalesces the moves of one layout pass into one reading
    QHash<settingsmodels::TourTarget, QRectF> lastTargets_;
    QPointer<settings::LanguagesTour> targetsOf_;
};

}  // namespace orvelle::app
