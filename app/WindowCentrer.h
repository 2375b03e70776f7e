#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

namespace orvelle::app {

// Keeps a window centred: when it is first shown and whenever its size changes. Moving the window never
// re-centres it; only a change of size does. The window's frame is neither saved nor restored.
class WindowCentrer : public QObject {
    Q_OBJECT
public:
    explicit WindowCentrer(QWidget* window);

    void recentre();
    const std::optional<QSize>& lastSize() const { return lastSize_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    std::optional<QSize> lastSize_;
};

// Runs an action each time its window becomes visible (not when watching starts on a window already shown).
class WindowVisibility : public QObject {
    Q_OBJECT
public:
    explicit WindowVisibility(std::function<void()> action, QObject* parent = nullptr);

    // Watches `window` (none: nothing); the same window again changes nothing; another window replaces it.
    void observe(QWidget* window);
    QWidget* observed() const { return observed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> action_;
    QPointer<QWidget> observed_;
};

}  // namespace orvelle::app
