#pragma once

#include "input/shortcut/MacDictationShortcut.h"
#include "input/shortcut/MacKeycap.h"
#include "ui/Theme.h"

#include <QImage>
#include <QWidget>

#include <optional>
#include <vector>

namespace orvelle {

// A row of key caps, optionally joined by "+", gaps in proportion to the caps' height.
class MacKeycapRow : public QWidget {
    Q_OBJECT
public:
    MacKeycapRow(const std::vector<MacKeycapLook>& caps, qreal height, bool joined, QWidget* parent = nullptr);
    static qreal gap(qreal height, bool joined) { return (joined ? 0.3 : 0.23) * height; }
    static constexpr QColor plusColor = Theme::inkTertiary;
    std::vector<MacKeycap*> caps() const { return caps_; }

private:
    std::vector<MacKeycap*> caps_;
};

// A dictation shortcut as a row of key caps, chosen keys lit; one accessible element named after it.
class MacShortcutKeys : public MacKeycapRow {
    Q_OBJECT
public:
    MacShortcutKeys(MacDictationShortcut shortcut, qreal height, MacShortcutKeySet lit, bool joined, QWidget* parent = nullptr);

    // The caps as a picture to stand in running text, lowered by `baselineOffset`; without a picture,
    // the shortcut's spoken name in bold.
    struct InlineText {
        std::optional<QImage> image;
        qreal baselineOffset = 0;
        QString boldFallback;
    };
    static InlineText inlineImageText(MacDictationShortcut shortcut, qreal height);

private:
    static std::vector<MacKeycapLook> looks(MacDictationShortcut shortcut, qreal height, const MacShortcutKeySet& lit);
};

}  // namespace orvelle
