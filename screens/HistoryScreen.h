#pragma once

#include "screens/HistoryScreenTexts.h"
#include "screens/ApplicationIcon.h"
#include "screens/HistoryScreenModel.h"
#include "ui/ConfirmDialog.h"

#include <QPointer>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;


namespace orvelle::screens {

class HistoryListView;
class HistoryToolbar;
class HistoryColumnHeader;

// The "History" destination of the main window: a white rounded page with its title and, in a scroll
// area, the face of the list model's phase (loading card, notice card, or the list card with its
// toolbar, column header and rows). It presents the confirmations the model asks for.
class HistoryScreen : public QWidget {
    Q_OBJECT
public:
    HistoryScreen(HistoryScreenModel& model, HistoryScreenTexts::LanguageName languages,
                     ApplicationIcons& icons, QWidget* parent = nullptr);

    HistoryScreenModel& model() const { return model_; }
    HistoryScreenTexts::Face shownFace() const { return shown_; }
    HistoryListView* list() const { return list_; }
    HistoryToolbar* toolbar() const { return toolbar_; }
    HistoryColumnHeader* columnHeader() const { return header_; }
    QScrollArea* scrollArea() const { return scroll_; }
    QWidget* startOverButton() const { return startOver_; }
    ui::ConfirmDialog* openDialog() const { return dialog_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void follow();
    void buildFace();
    void presentDialogs();
    HistoryScreenModel& model_;
    HistoryScreenTexts::LanguageName languages_;
    ApplicationIcons& icons_;
    QScrollArea* scroll_;
    QVBoxLayout* content_;
    QWidget* face_ = nullptr;
    HistoryScreenTexts::Face shown_ = HistoryScreenTexts::Face::loading;
    bool built_ = false;
    HistoryListView* list_ = nullptr;
    HistoryToolbar* toolbar_ = nullptr;
    HistoryColumnHeader* header_ = nullptr;
    QWidget* startOver_ = nullptr;
    QPointer<ui::ConfirmDialog> dialog_;
    enum class Asking { none, deleteOne, removeSelected, startOver } asking_ = Asking::none;
};

}  // namespace orvelle::screens
