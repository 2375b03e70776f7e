#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

namespace orvelle::ui {

// The model of a floating panel that would list failures of service calls as a stack of cards. The
// application keeps one for its whole life and never feeds or shows it: it starts with no toasts, no
// panel and no hosting view.
class ErrorToasts : public QObject {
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
    // The floating panel and the view hosting a ErrorToastStack in it, when they exist (never, so far).
    QObject* panel() const { return panel_; }
    QObject* hosting() const { return hosting_; }

private:
    QList<Toast> toasts_;
    QPointer<QObject> panel_;
    QPointer<QObject> hosting_;
};

}  // namespace orvelle::ui
