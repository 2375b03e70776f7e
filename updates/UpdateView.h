#pragma once

#include "updates/UpdateViewLook.h"

#include <QWidget>

#include <functional>

namespace orvelle {

class TextButton;
class SymbolButton;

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
    TextButton* mainButton() const { return main_; }
    TextButton* secondButton() const { return second_; }
    SymbolButton* closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    UpdateViewLook look_;
    Callbacks callbacks_;
    TextButton* main_ = nullptr;
    TextButton* second_ = nullptr;
    SymbolButton* close_ = nullptr;
};

}  // namespace orvelle
