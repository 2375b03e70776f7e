#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>

namespace orvelle {

class MacErrorToastStack;

// The model of a floating panel that would list failures of service calls as a stack of cards. The
// application keeps one for its whole life and never feeds or shows it: it starts with no toasts, no
// panel and no hosting view.
class MacErrorToasts : public QObject {
    Q_OBJECT
public:
    struct Toast {
        QUuid id;
        QString source;
        QString summary;
        QString detail;
        int count = 1;
        int generation = 0;

        bool operator==(const Toast&) const = default;
    };

    using QObject::QObject;

    const QList<Toast>& toasts() const { return toasts_; }
    QWidget* panel() const { return panel_; }
    MacErrorToastStack* hosting() const { return hosting_; }

private:
    QList<Toast> toasts_;
    QPointer<QWidget> panel_;
    QPointer<MacErrorToastStack> hosting_;
};

// The cards of the panel, one per toast in list order, aligned to the trailing edge.
class MacErrorToastStack : public QWidget {
    Q_OBJECT
public:
    MacErrorToastStack(QList<MacErrorToasts::Toast> toasts, std::function<void(QUuid)> onDismiss,
                       QWidget* parent = nullptr);

    // The card of a toast.
    QWidget* card(QUuid id) const;

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace orvelle
