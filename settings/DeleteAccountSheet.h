#pragma once

#include "settingsmodels/DeleteAccountSheetModel.h"
#include "ui/Theme.h"

#include <QWidget>

class QPlainTextEdit;
class QVBoxLayout;

namespace orvelle::ui { class TextButton; }
namespace orvelle::settings {


// The deletion survey as a sheet 420 wide: header (back, title, close), the step's content, and the
// footer (Cancel, primary). Reads and forwards to DeleteAccountSheetModel.
class DeleteAccountSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr QColor ink = ui::Theme::inkStrong;
    static constexpr QColor grey = ui::Theme::inkSubdued;
    static constexpr QColor line = ui::Theme::lineControl;
    static constexpr QColor destructive = ui::Theme::dangerFill;
    static constexpr int sheetWidth = 420;

    explicit DeleteAccountSheet(settingsmodels::DeleteAccountSheetModel& model, QWidget* parent = nullptr);

    settingsmodels::DeleteAccountSheetModel& model() const { return model_; }
    QPlainTextEdit* editor() const { return editor_; }
    ui::TextButton* primaryButton() const { return primary_; }
    // As tall as the step's wrapped text needs at the sheet's width.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void rebuild();
    void refresh();
    QWidget* header();
    QWidget* content();
    QWidget* footer();

    settingsmodels::DeleteAccountSheetModel& model_;
    QVBoxLayout* layout_;
    settingsmodels::DeleteAccountSheetModel::Step builtStep_;
    QList<QWidget*> rows_;
    QPlainTextEdit* editor_ = nullptr;
    QWidget* placeholder_ = nullptr;
    ui::TextButton* primary_ = nullptr;
};

}  // namespace orvelle::settings
