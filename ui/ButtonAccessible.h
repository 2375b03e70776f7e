#pragma once

#include <QAbstractButton>
#include <QAccessibleWidget>

namespace orvelle::ui {

// A kit button as a push button on the bus: named by its accessible name (else its text), pressed by the
// press action while enabled. Buttons with states of their own (checked, selected) build on it.
class ButtonAccessible : public QAccessibleWidget {
public:
    explicit ButtonAccessible(QAbstractButton* button);
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
    QString text(QAccessible::Text t) const override;
    QStringList actionNames() const override;
    void doAction(const QString& name) override;
};

}  // namespace orvelle::ui
