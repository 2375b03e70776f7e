#pragma once

#include "updates/UpdateStage.h"

#include <QColor>
#include <QString>

#include <optional>

namespace orvelle {

// What the update window shows for a stage: texts, bar, buttons. Blocking means the last decision is
// `required`.
struct MacUpdateViewLook {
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

    static MacUpdateViewLook of(const UpdateStage& stage, bool blocking);

    static constexpr int width = 420;
    static constexpr QColor ink{17, 24, 39};
    static constexpr QColor detailInk{107, 114, 128};
    static constexpr QColor noteInk{138, 148, 166};
    static constexpr QColor groundTop{255, 255, 255};
    static constexpr QColor groundBottom{255, 248, 241};
    static constexpr QColor closeCircle{239, 239, 239};
};

}  // namespace orvelle
