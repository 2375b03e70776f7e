#pragma once

#include "settingsmodels/MacBackendSheetModel.h"

#include <QWidget>

class QLineEdit;

namespace orvelle {

class TextButton;
class TextLabel;

// The backend sheet, 460 wide: heading, the two address fields, Use local / Cancel / Apply, the refusal
// when there is one, and the note.
class MacBackendSheet : public QWidget {
    Q_OBJECT
public:
    explicit MacBackendSheet(MacBackendSheetModel& model, QWidget* parent = nullptr);

    QLineEdit* gatewayField() const { return gateway_; }
    QLineEdit* controlPlaneField() const { return controlPlane_; }
    TextButton* applyButton() const { return apply_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();

    MacBackendSheetModel& model_;
    QLineEdit* gateway_;
    QLineEdit* controlPlane_;
    TextButton* apply_;
    QWidget* refusalHost_;
    TextLabel* refusal_ = nullptr;
};

}  // namespace orvelle
