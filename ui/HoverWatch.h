#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace orvelle::ui {

// Tracks whether the pointer is over a view and reports each change to the caller's flag (`binding`) and
// through `hoveringChanged`. Changes animate with InteractiveMotion::hover unless reduce motion is on:
// callers ask `animated()` when they start their transition.
class HoverWatch : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isHovering READ isHovering NOTIFY hoveringChanged)
public:
    // Owned by `view`.
    explicit HoverWatch(QWidget* view, std::function<void(bool)> binding = {});

    bool isHovering() const { return hovering_; }
    // False while reduce motion is on for the view.
    bool animated() const;

signals:
    void hoveringChanged(bool hovering);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void set(bool hovering);

    QWidget* view_;
    std::function<void(bool)> binding_;
    bool hovering_ = false;
};

}  // namespace orvelle::ui
