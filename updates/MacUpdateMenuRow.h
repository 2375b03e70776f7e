#pragma once

#include "ui/MacTheme.h"
#include "updates/MacUpdateNotice.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

namespace orvelle {

class MacTextButton;

// The one-line update row of the menu-bar panel: the notice's words (opening the main window) and, when
// the notice has one, its action. Draws nothing without a notice.
class MacUpdateMenuRow : public QWidget {
    Q_OBJECT
public:
    MacUpdateMenuRow(std::optional<MacUpdateNotice> notice, std::function<void()> act, std::function<void()> open,
                     QWidget* parent = nullptr);

    const std::optional<MacUpdateNotice>& notice() const { return notice_; }
    QAbstractButton* openButton() const { return open_; }
    MacTextButton* actionButton() const { return action_; }
    QSize sizeHint() const override;

    static constexpr QColor ground = MacTheme::accentWash;
    static constexpr QColor dot = MacTheme::accent;
    static constexpr QColor actionInk = MacTheme::accentAction;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<MacUpdateNotice> notice_;
    QAbstractButton* open_ = nullptr;
    MacTextButton* action_ = nullptr;
};

}  // namespace orvelle
