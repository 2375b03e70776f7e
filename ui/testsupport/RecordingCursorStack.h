#pragma once

#include "ui/MacCursorStack.h"

#include <QList>
#include <QObject>
#include <QString>

namespace orvelle::testing {

// Records pushes and pops of the pointing hand, and puts itself in place of the shared cursor stack for
// its lifetime. `depth` is what the cursor stack would hold: 0 means the arrow.
class RecordingCursorStack : public MacCursorStack {
public:
    RecordingCursorStack() { MacCursorStack::setShared(this); }
    ~RecordingCursorStack() override { MacCursorStack::setShared(nullptr); }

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
