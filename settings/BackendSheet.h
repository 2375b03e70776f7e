#pragma once

#include "settingsmodels/BackendSheetModel.h"

#include <QWidget>

class QLineEdit;

namespace orvelle::ui { class TextButton; }
namespace orvelle::ui { class TextLabel; }
namespace orvelle::settings {


// The backend sheet, 460 wide: heading, the two address fields, Use local / Cancel / Apply, the refusal
// when there is one, and the note. Escape cancels, as every sheet does.
class BackendSheet : public QWidget {
    Q_OBJECT
public:
    explicit BackendSheet(settingsmodels::BackendSheetModel& model, QWidget* parent = nullptr);
    static QString title() { return QStringLiteral("Backend"); }

    QLineEdit* gatewayField() const { return gateway_; }
    QLineEdit* controlPlaneField() const { return controlPlane_; }
    ui::TextButton* applyButton() const { return apply_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void refresh();

    settingsmodels::BackendSheetModel& model_;
    QLineEdit* gateway_;
    QLineEdit* controlPlane_;
    ui::TextButton* apply_;
    QWidget* refusalHost_;
    ui::TextLabel* refusal_ = nullptr;
};

}  // namespace orvelle::settings
