#pragma once

#include "settingsmodels/SelectionReader.h"
#include "settingsmodels/SelectionTypist.h"

class QClipboard;

namespace orvelle::input { class Accessibility; }
namespace orvelle::input { class KeystrokeInsertion; }
namespace orvelle::input { class Selection; }
namespace orvelle::input { class Workspace; }
namespace orvelle::settingsmodels {


// The selection translation's reach into the desktop: the selection read over the accessibility bus (or
// by copying), the focused field remembered as its application and element, the answer typed with
// synthetic keys or left on the clipboard.
class DesktopSelectionAccess final : public SelectionReader, public SelectionTypist {
public:
    DesktopSelectionAccess(input::Selection& selection, input::KeystrokeInsertion& keys, input::Accessibility& accessibility,
                           input::Workspace& workspace, QClipboard& clipboard);

    std::optional<QString> readSelectedText() override;
    bool isFocusedInGoogleDocs() override;
    void readHighlightByCopying(std::function<void(std::optional<QString>)> done) override;
    std::unique_ptr<FocusMark> markFocus() override;

    void insertText(const QString& text, std::function<void(bool)> done) override;
    void copyToClipboard(const QString& text) override;

private:
    input::Selection& selection_;
    input::KeystrokeInsertion& keys_;
    input::Accessibility& accessibility_;
    input::Workspace& workspace_;
    QClipboard& clipboard_;
};

}  // namespace orvelle::settingsmodels
