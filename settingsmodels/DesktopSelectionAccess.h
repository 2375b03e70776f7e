#pragma once

#include "settingsmodels/SelectionReader.h"
#include "settingsmodels/SelectionTypist.h"

class QClipboard;

namespace orvelle {

class Accessibility;
class KeystrokeInsertion;
class Selection;
class Workspace;

// The selection translation's reach into the desktop: the selection read over the accessibility bus (or
// by copying), the focused field remembered as its application and element, the answer typed with
// synthetic keys or left on the clipboard.
class DesktopSelectionAccess final : public SelectionReader, public SelectionTypist {
public:
    DesktopSelectionAccess(Selection& selection, KeystrokeInsertion& keys, Accessibility& accessibility,
                           Workspace& workspace, QClipboard& clipboard);

    std::optional<QString> readSelectedText() override;
    bool isFocusedInGoogleDocs() override;
    void readHighlightByCopying(std::function<void(std::optional<QString>)> done) override;
    std::unique_ptr<FocusMark> markFocus() override;

    void insertText(const QString& text, std::function<void(bool)> done) override;
    void copyToClipboard(const QString& text) override;

private:
    Selection& selection_;
    KeystrokeInsertion& keys_;
    Accessibility& accessibility_;
    Workspace& workspace_;
    QClipboard& clipboard_;
};

}  // namespace orvelle
