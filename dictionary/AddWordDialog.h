#pragma once

#include "dictionary/AddWordModel.h"
#include "ui/Theme.h"

#include <QDialog>

class QLineEdit;

namespace orvelle::ui { class Spinner; }
namespace orvelle::ui { class SymbolButton; }
namespace orvelle::ui { class TextButton; }
namespace orvelle::ui { class TextLabel; }
namespace orvelle::dictionary {

class MenuAnchor;

// The sheet in which the user adds one word or phrase: the word field, an optional category from a
// pop-up list, the failure line, and Cancel and Add Word. 343 wide, white. It opens with the keyboard in
// the word field; Return there does not add, and Escape does not cancel.
class AddWordDialog : public QDialog {
    Q_OBJECT
public:
    // Takes the model (parented to the dialog unless it has a parent already).
    AddWordDialog(AddWordModel* model, const QString& initialWord, QWidget* parent = nullptr);
    static QString title() { return QStringLiteral("Add Word"); }

    AddWordModel& model() const { return *model_; }
    QLineEdit* wordField() const { return word_; }
    ui::TextButton* addButton() const { return add_; }
    ui::TextButton* cancelButton() const { return cancel_; }
    ui::SymbolButton* closeButton() const { return close_; }
    MenuAnchor* categoryAnchor() const { return anchor_; }
    bool isCategoryHovered() const { return categoryHover_; }
    void setCategoryHovered(bool hovered);

    static constexpr int sheetWidth = 343;
    static constexpr QColor failureColor = ui::Theme::failure;

protected:
    void keyPressEvent(QKeyEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();

    AddWordModel* model_;
    QLineEdit* word_;
    QWidget* categoryBox_;
    QWidget* categoryRow_;
    MenuAnchor* anchor_;
    ui::TextLabel* failure_ = nullptr;
    QWidget* failureBox_;
    ui::TextButton* cancel_;
    ui::TextButton* add_;
    ui::SymbolButton* close_;
    bool categoryHover_ = false;
};

}  // namespace orvelle::dictionary
