#include "ui/ToastHost.h"

#include "ui/Drawing.h"
#include "ui/InteractiveStyle.h"
#include "ui/Theme.h"
#include "ui/ToastCenter.h"
#include "ui/ToastView.h"
#include "ui/Tween.h"
#include "ui/MotionSettings.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>

namespace orvelle::ui {

namespace {
const Drawing::Shadow toastShadow{Theme::shadowToast, 12, QPointF(0, 6)};
constexpr qreal travel = 8;       // the card rises from and sinks by this many points
const char* progressKey = "orvelleToastProgress";
const char* leavingKey = "orvelleToastLeaving";

class ShadowLayer : public QWidget {
public:
    ShadowLayer(ToastHost* host, QWidget* parent) : QWidget(parent), host_(host) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!host_) return;
        QPainter p(this);
        for (auto* view : host_->findChildren<ToastView*>(Qt::FindDirectChildrenOnly)) {
            p.setOpacity(view->property(progressKey).toReal());
            Drawing::drawShadow(p, QRectF(view->geometry()).translated(host_->pos()), ToastView::cornerRadius, toastShadow);
        }
    }

private:
    QPointer<ToastHost> host_;
};
}  // namespace

ToastHost::ToastHost(ToastCenter* center, QWidget* parent) : QWidget(parent), center_(center) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
        shadows_ = new ShadowLayer(this, parent);
        shadows_->setGeometry(parent->rect());
        shadows_->show();
    }
    if (center_) connect(center_, &ToastCenter::currentChanged, this, &ToastHost::sync);
    if (shadows_) shadows_->raise();
    raise();
    sync();
}

ToastHost::~ToastHost() { delete shadows_.data(); }

bool ToastHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        if (shadows_) shadows_->setGeometry(parentWidget()->rect());
        for (auto* view : findChildren<ToastView*>(Qt::FindDirectChildrenOnly))
            place(view, view->property(progressKey).toReal(), view->property(leavingKey).toBool());
        updateMask();
    }
    return QWidget::eventFilter(watched, event);
}

void ToastHost::sync() {
    const auto& toast = center_ ? center_->current() : std::nullopt;
    if (current_ && toast && current_->toast().id == toast->id) return;  // same toast again: same card

    const bool animated = true;  // with reduce motion the card still fades (place() drops the slide)
    const Animation curve = Animation::easeOut(std::chrono::milliseconds(200));
    if (current_) {
        ToastView* old = current_;
        old->setProperty(leavingKey, true);
        old->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* tween = new Tween(old, curve, 1);
        connect(tween, &Tween::valueChanged, old, [this, old](qreal v) {
            place(old, v, true);
            if (v <= 0) old->deleteLater();
        });
        tween->setTarget(0, animated);
        current_ = nullptr;
    }
    if (toast) {
        auto* view = new ToastView(*toast, [this] { runAction(); }, this);
        connect(view, &ToastView::hoverChanged, this, [this](bool on) {
            if (center_) center_->setHovering(on);
        });
        current_ = view;
        place(view, 0, false);
        view->show();
        auto* tween = new Tween(view, curve, 0);
        connect(tween, &Tween::valueChanged, view, [this, view](qreal v) { place(view, v, false); });
        tween->setTarget(1, animated);
    }
    setAttribute(Qt::WA_TransparentForMouseEvents, current_ == nullptr);
    updateMask();
    if (shadows_) shadows_->update();
}

void ToastHost::place(ToastView* view, qreal progress, bool leaving) {
    view->setProperty(progressKey, progress);
    // A host narrower than the card proposes its width; the message then wraps earlier.
    QSize size = view->sizeHint();
    size.setWidth(std::min(size.width(), std::max(0, width() - 2 * padding)));
    size.setHeight(view->heightForWidth(size.width()));
    // With reduce motion the card only fades; otherwise it also rises into place and sinks away.
    const qreal offset = MotionSettings::reducesMotion(this) ? 0 : travel * (1 - progress);
    view->setGeometry(width() - padding - size.width(), int(height() - padding - size.height() + offset), size.width(),
                      size.height());
    // The fade needs an opacity effect only while it runs; a settled card paints directly.
    if (progress >= 1 && !leaving) {
        view->setGraphicsEffect(nullptr);
    } else {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
        if (!effect) view->setGraphicsEffect(effect = new QGraphicsOpacityEffect(view));
        effect->setOpacity(progress);
    }
    updateMask();
    if (shadows_) shadows_->update();
}

void ToastHost::updateMask() {
    QRegion region;
    for (auto* view : findChildren<ToastView*>(Qt::FindDirectChildrenOnly)) region += view->geometry();
    if (region.isEmpty()) region = QRegion(0, 0, 1, 1);  // an empty region would mean "no mask"
    setMask(region);
}

void ToastHost::runAction() {
    // The toast shown at the moment of the click decides; it goes away before its action runs.
    if (!center_ || !center_->current() || !center_->current()->action) return;
    const auto run = center_->current()->action->run;
    center_->dismiss();
    if (run) run();
}

}  // namespace orvelle::ui
