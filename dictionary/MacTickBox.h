#pragma once

#include <QAbstractButton>

#include <functional>

namespace orvelle {

// A tri-state tick box: a minus when mixed, else a check mark when on, else empty. It holds no state of
// its own: a click calls the action, and the owner sets the new state.
class MacTickBox : public QAbstractButton {
    Q_OBJECT
public:
    MacTickBox(bool isOn, bool isMixed, std::function<void()> action, QWidget* parent = nullptr);
    void setState(bool isOn, bool isMixed);
    bool isOn() const { return on_; }
    bool isMixed() const { return mixed_; }
    QSize sizeHint() const override { return QSize(16, 16); }

    static constexpr QColor filled{22, 22, 22};
    static constexpr QColor border{209, 213, 219};

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool on_;
    bool mixed_;
};

}  // namespace orvelle
