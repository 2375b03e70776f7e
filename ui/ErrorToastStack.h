#pragma once

#include "ui/ErrorToasts.h"

#include <QWidget>

#include <functional>

namespace orvelle::ui {

// The cards of the error-toast panel, one per toast in list order, aligned to the trailing edge: the
// source (and a count from two on), the summary, up to four lines of detail, and a close button.
class ErrorToastStack : public QWidget {
    Q_OBJECT
public:
    ErrorToastStack(QList<ErrorToasts::Toast> toasts, std::function<void(QUuid)> onDismiss,
                       QWidget* parent = nullptr);

    // The card of a toast.
    QWidget* card(QUuid id) const;

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace orvelle::ui
