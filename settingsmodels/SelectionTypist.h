#pragma once

#include <QString>

#include <functional>

namespace orvelle::settingsmodels {

// Putting text where the user works (keyboard integration and the clipboard).
class SelectionTypist {
public:
    virtual ~SelectionTypist() = default;
    // Types the text into the focused application (a line break as Shift+Return); `done` gets whether
    // every key was posted: false for an empty text, without the accessibility bus or without a
    // keyboard. `done` runs on the main thread, possibly later.
    virtual void insertText(const QString& text, std::function<void(bool)> done) = 0;
    virtual void copyToClipboard(const QString& text) = 0;
};

}  // namespace orvelle::settingsmodels
