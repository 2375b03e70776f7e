#pragma once

#include "ui/Theme.h"
#include "updates/UpdateNotice.h"

#include <QWidget>

#include <functional>

namespace orvelle::ui { class TextButton; }
namespace orvelle::updates {


// The look of the update bar, from the notice's action alone.
struct UpdateBarLook {
    bool failure = false;  // the action is exactly "Retry"
    QString symbol;
    QString sentence;
    QString buttonTitle;
    QString accessibleLabel;

    static UpdateBarLook of(const UpdateNotice& notice);

    static constexpr QColor ground = ui::Theme::accentWash;
    static constexpr QColor accent = ui::Theme::accent;
    static constexpr QColor ink = ui::Theme::inkStrong;
    static constexpr int height = 52;
    static constexpr int sidePadding = 20;
    static constexpr int spacing = 10;
};

// A slim bar at the foot of a screen: one sentence and one button (Restart, or Retry after a failure).
class UpdateBar : public QWidget {
    Q_OBJECT
public:
    UpdateBar(UpdateNotice notice, std::function<void()> act, QWidget* parent = nullptr);
    // The bar at the foot of a screen (Home, Profile), inset 24 on the left, right and bottom: only for a
    // notice that carries a button title; none otherwise.
    static QWidget* atFootOfScreen(const std::optional<UpdateNotice>& notice, std::function<void()> act);

    const UpdateBarLook& look() const { return look_; }
    ui::TextButton* button() const { return button_; }
    void activate();  // what the button and the accessibility action do

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    UpdateNotice notice_;
    std::function<void()> act_;
    UpdateBarLook look_;
    ui::TextButton* button_;
};

}  // namespace orvelle::updates
