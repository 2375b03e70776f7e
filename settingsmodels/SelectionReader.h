#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orvelle::settingsmodels {

// The field that had the keyboard focus at one moment: its application and element.
class FocusMark {
public:
    virtual ~FocusMark() = default;
    // Whether that same element of that same application has the focus now.
    virtual bool stillFocused() const = 0;
};

// Reading what the user selected in another application (keyboard and accessibility integration).
class SelectionReader {
public:
    virtual ~SelectionReader() = default;
    // The selected text of the focused element of the front application; none without one, and for a
    // selection of spaces and line breaks only.
    virtual std::optional<QString> readSelectedText() = 0;
    // The focus lies in a document of the online document editor, whose selection is read by copying.
    virtual bool isFocusedInGoogleDocs() = 0;
    // Copies the highlight and restores the clipboard; `done` gets the text, or none when nothing came or
    // it was blank. `done` runs on the main thread, possibly later.
    virtual void readHighlightByCopying(std::function<void(std::optional<QString>)> done) = 0;
    // The field that has the focus now; null when nothing has it.
    virtual std::unique_ptr<FocusMark> markFocus() = 0;
};

}  // namespace orvelle::settingsmodels
