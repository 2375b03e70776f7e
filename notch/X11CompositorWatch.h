#pragma once

#include <QObject>

namespace orvelle::input { class X11Connection; }
namespace orvelle::notch {

// Whether a compositing manager runs on the default screen (someone owns the _NET_WM_CM_Sn selection),
// followed as compositors start and stop (XFixes selection notifications). Without one, translucent
// windows show black where they are clear, so the strip cuts its window to the pill's outline.
class X11CompositorWatch : public QObject {
    Q_OBJECT
public:
    explicit X11CompositorWatch(input::X11Connection& x, QObject* parent = nullptr);
    ~X11CompositorWatch() override;

    bool isCompositing() const { return compositing_; }

signals:
    void compositingChanged(bool compositing);

private:
    void read();

    input::X11Connection& x_;
    unsigned long selection_ = 0;
    int fixesEvent_ = -1;
    int subscription_ = 0;
    bool compositing_ = false;
};

}  // namespace orvelle::notch
