#pragma once

#include "ui/MotionSettings.h"
#include "updates/RequiredUpdate.h"

#include <QPointer>
#include <QWidget>

namespace orvelle::updates {

class UpdateView;

// The update window: frameless, above other windows, clear around its rounded content, movable by its
// background. While it may not be closed, the close command and Escape do nothing.
class BlockingWindow : public QWidget {
    Q_OBJECT
public:
    explicit BlockingWindow(RequiredUpdate& model);

    bool canBeClosed() const { return canBeClosed_; }
    void setCanBeClosed(bool on) { canBeClosed_ = on; }
    void setContent(UpdateView* view);
    UpdateView* content() const { return content_; }
    // Closes whatever canBeClosed says (a stage that returned to idle, a dismissal).
    void forceClose();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void placeOnAllWorkspaces();

    RequiredUpdate& model_;
    bool canBeClosed_ = true;
    bool forcing_ = false;
    QPoint dragOffset_;
    UpdateView* content_ = nullptr;
};

// The application's window host for the update window; the window follows `motion`.
class BlockingWindowHost final : public UpdateWindowHost {
public:
    BlockingWindowHost(RequiredUpdate& model, ui::MotionSettings& motion) : model_(model), motion_(motion) {}
    ~BlockingWindowHost() override;
    void show(const Content& content, bool bringUp) override;
    void close() override;
    bool isVisible() const override;
    BlockingWindow* window() const { return window_; }

private:
    RequiredUpdate& model_;
    ui::MotionSettings& motion_;
    QPointer<BlockingWindow> window_;
};

}  // namespace orvelle::updates
