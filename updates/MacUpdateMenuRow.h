#pragma once

#include "ui/Theme.h"
#include "updates/MacUpdateNotice.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

namespace orvelle {

class TextButton;

// The one-line update row of the menu-bar panel: the notice's words (opening the main window) and, when
// the notice has one, its action. Draws nothing without a notice.
class MacUpdateMenuRow : public QWidget {
    Q_OBJECT
public:
    MacUpdateMenuRow(std::optional<MacUpdateNotice> notice, std::function<void()> act, std::function<void()> open,
                     QWidget* parent = nullptr);

    const std::optional<MacUpdateNotice>& notice() const { return notice_; }
    QAbstractButton* openButton() const { return open_; }
    TextButton* actionButton() const { return action_; }
    QSize sizeHint() const override;

    static constexpr QColor ground = Theme::accentWash;
    static constexpr QColor dot = Theme::accent;
    static constexpr QColor actionInk = Theme::accentAction;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<MacUpdateNotice> notice_;
    QAbstractButton* open_ = nullptr;
    TextButton* action_ = nullptr;
};

}  // namespace orvelle
