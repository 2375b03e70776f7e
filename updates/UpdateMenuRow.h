#pragma once

#include "ui/Theme.h"
#include "updates/UpdateNotice.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

namespace orvelle::ui { class TextButton; }
namespace orvelle::updates {


// The one-line update row of the menu-bar panel: the notice's words (opening the main window) and, when
// the notice has one, its action. Draws nothing without a notice.
class UpdateMenuRow : public QWidget {
    Q_OBJECT
public:
    UpdateMenuRow(std::optional<UpdateNotice> notice, std::function<void()> act, std::function<void()> open,
                     QWidget* parent = nullptr);

    const std::optional<UpdateNotice>& notice() const { return notice_; }
    QAbstractButton* openButton() const { return open_; }
    ui::TextButton* actionButton() const { return action_; }
    QSize sizeHint() const override;

    static constexpr QColor ground = ui::Theme::accentWash;
    static constexpr QColor dot = ui::Theme::accent;
    static constexpr QColor actionInk = ui::Theme::accentAction;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<UpdateNotice> notice_;
    QAbstractButton* open_ = nullptr;
    ui::TextButton* action_ = nullptr;
};

}  // namespace orvelle::updates
