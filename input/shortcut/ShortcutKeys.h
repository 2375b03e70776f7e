#pragma once

#include "input/shortcut/DictationShortcut.h"
#include "input/shortcut/Keycap.h"
#include "ui/TextWithPicture.h"
#include "ui/Theme.h"

#include <QImage>
#include <QWidget>

#include <optional>
#include <vector>

namespace orvelle::input {

// A row of key caps, optionally joined by "+", gaps in proportion to the caps' height.
class KeycapRow : public QWidget {
    Q_OBJECT
public:
    KeycapRow(const std::vector<KeycapLook>& caps, qreal height, bool joined, QWidget* parent = nullptr);
    static qreal gap(qreal height, bool joined) { return (joined ? 0.3 : 0.23) * height; }
    static constexpr QColor plusColor = ui::Theme::inkTertiary;
    std::vector<Keycap*> caps() const { return caps_; }

private:
    std::vector<Keycap*> caps_;
};

// A dictation shortcut as a row of key caps, chosen keys lit; one accessible element named after it.
class ShortcutKeys : public KeycapRow {
    Q_OBJECT
public:
    ShortcutKeys(DictationShortcut shortcut, qreal height, ShortcutKeySet lit, bool joined, QWidget* parent = nullptr);

    // The caps as a picture to stand in running text (`ui::TextWithPicture`), lowered by 0.3 of their
    // height; without a picture, the shortcut's spoken name in bold.
    static ui::InlinePicture inlineImageText(DictationShortcut shortcut, qreal height);

private:
    static std::vector<KeycapLook> looks(DictationShortcut shortcut, qreal height, const ShortcutKeySet& lit);
};

}  // namespace orvelle::input
