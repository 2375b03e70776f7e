#pragma once

#include "ui/CursorStack.h"

#include <QList>
#include <QObject>
#include <QString>

namespace orvelle::testing {

// Records pushes and pops of the pointing hand: handed to a hand directly, or put in place for the views
// below a root. `depth` is what the cursor stack would hold: 0 means the arrow.
class RecordingCursorStack : public ui::CursorStack {
public:
    RecordingCursorStack() = default;
    explicit RecordingCursorStack(QObject* root) { ui::CursorStack::install(root, this); }

    void pushPointingHand(QObject* view) override {
        calls.append("push");
        ++depth;
        views.append(view);
    }
    void pop(QObject* view) override {
        calls.append("pop");
        --depth;
        // A pop answers a push of the same view.
        if (!views.removeOne(view)) popsWithoutPush++;
    }

    QStringList calls;
    int depth = 0;
    int popsWithoutPush = 0;
    QList<QObject*> views;
};

}  // namespace orvelle::testing
