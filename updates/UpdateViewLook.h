#pragma once

#include "ui/Theme.h"
#include "updates/UpdateStage.h"

#include <QColor>
#include <QString>

#include <optional>

namespace orvelle::updates {

// What the update window shows for a stage: texts, bar, buttons. Blocking means the last decision is
// `required`.
struct UpdateViewLook {
    enum class Bar { none, determinate, indeterminate };
    enum class Second { none, quit, later };
    struct MainButton {
        QString title;
        UpdateAction action;
        bool operator==(const MainButton&) const = default;
    };

    QString title;
    QString detail;
    Bar bar = Bar::none;
    double progress = 0;  // of a determinate bar, 0...1
    std::optional<MainButton> mainButton;
    std::optional<QString> versionNote;
    Second second = Second::none;
    bool showsClose = false;

    static UpdateViewLook of(const UpdateStage& stage, bool blocking);

    static constexpr int width = 420;
    static constexpr QColor ink = ui::Theme::inkStrong;
    static constexpr QColor detailInk = ui::Theme::inkSubdued;
    static constexpr QColor noteInk = ui::Theme::inkNote;
    static constexpr QColor groundTop = ui::Theme::onInk;
    static constexpr QColor groundBottom = ui::Theme::updateGroundBottom;
    static constexpr QColor closeCircle = ui::Theme::fillSubtle;
};

}  // namespace orvelle::updates
