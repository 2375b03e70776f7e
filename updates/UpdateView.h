#pragma once

#include "updates/UpdateViewLook.h"

#include <QWidget>

#include <functional>

namespace orvelle::ui { class TextButton; }
namespace orvelle::ui { class SymbolButton; }
namespace orvelle::updates {


// The update window's content: icon, title, detail, progress, the one action that fits the stage, and
// Later / Quit Orvelle / the close button where the stage allows them.
class UpdateView : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(UpdateAction)> act;
        std::function<void()> close;
        std::function<void()> quit;
    };

    UpdateView(const UpdateStage& stage, bool blocking, Callbacks callbacks, QWidget* parent = nullptr);

    const UpdateViewLook& look() const { return look_; }
    ui::TextButton* mainButton() const { return main_; }
    ui::TextButton* secondButton() const { return second_; }
    ui::SymbolButton* closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    UpdateViewLook look_;
    Callbacks callbacks_;
    ui::TextButton* main_ = nullptr;
    ui::TextButton* second_ = nullptr;
    ui::SymbolButton* close_ = nullptr;
};

}  // namespace orvelle::updates
