#pragma once

#include "settingsmodels/DeleteAccountSheetModel.h"
#include "ui/Theme.h"

#include <QWidget>

class QPlainTextEdit;
class QVBoxLayout;

namespace orvelle {

class TextButton;

// The deletion survey as a sheet 420 wide: header (back, title, close), the step's content, and the
// footer (Cancel, primary). Reads and forwards to DeleteAccountSheetModel.
class DeleteAccountSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr QColor ink = Theme::inkStrong;
    static constexpr QColor grey = Theme::inkSubdued;
    static constexpr QColor line = Theme::lineControl;
    static constexpr QColor destructive = Theme::dangerFill;

    explicit DeleteAccountSheet(DeleteAccountSheetModel& model, QWidget* parent = nullptr);

    DeleteAccountSheetModel& model() const { return model_; }
    QPlainTextEdit* editor() const { return editor_; }
    TextButton* primaryButton() const { return primary_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void rebuild();
    void refresh();
    QWidget* header();
    QWidget* content();
    QWidget* footer();

    DeleteAccountSheetModel& model_;
    QVBoxLayout* layout_;
    DeleteAccountSheetModel::Step builtStep_;
    QList<QWidget*> rows_;
    QPlainTextEdit* editor_ = nullptr;
    QWidget* placeholder_ = nullptr;
    TextButton* primary_ = nullptr;
};

}  // namespace orvelle
