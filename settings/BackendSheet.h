#pragma once

#include "settingsmodels/BackendSheetModel.h"

#include <QWidget>

class QLineEdit;

namespace orvelle {

class TextButton;
class TextLabel;

// The backend sheet, 460 wide: heading, the two address fields, Use local / Cancel / Apply, the refusal
// when there is one, and the note.
class BackendSheet : public QWidget {
    Q_OBJECT
public:
    explicit BackendSheet(BackendSheetModel& model, QWidget* parent = nullptr);

    QLineEdit* gatewayField() const { return gateway_; }
    QLineEdit* controlPlaneField() const { return controlPlane_; }
    TextButton* applyButton() const { return apply_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();

    BackendSheetModel& model_;
    QLineEdit* gateway_;
    QLineEdit* controlPlane_;
    TextButton* apply_;
    QWidget* refusalHost_;
    TextLabel* refusal_ = nullptr;
};

}  // namespace orvelle
