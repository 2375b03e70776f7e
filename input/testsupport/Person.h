#pragma once

#include "input/testsupport/UserKeyboard.h"

#include <QObject>
#include <QPoint>

class QWidget;

namespace orvelle::testing {

// A person at this program's real window on the test session's X server: the pointer and the keys go
// through XTest, as a person's do, and each click is waited for until the program has its release.
class Person : public QObject {
public:
    Person();
    ~Person() override;

    UserKeyboard hands;

    // The pointer goes to a point of `widget`, and the program has heard of it.
    void moveTo(QWidget* widget, QPoint local);
    // A left click at a point of `widget` (its centre unless told); false when it never arrived.
    [[nodiscard]] bool click(QWidget* widget, QPoint local);
    [[nodiscard]] bool click(QWidget* widget);
    void type(const char* letters);
    // The mouse releases this program was given so far.
    int releases() const { return releases_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int releases_ = 0;
    int moves_ = 0;
};

}  // namespace orvelle::testing
