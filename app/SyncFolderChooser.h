#pragma once

#include "settingsmodels/HistorySyncSetup.h"

#include <functional>

class QWidget;

namespace orvelle::app {

// The desktop's folder chooser for the sync folder: a dialog of the toolkit's own (the same on every
// desktop, read by screen readers, used by keyboard), modal to `window` while it exists.
struct SyncFolderChooser {
    static QString title() { return QStringLiteral("Choose a Sync Folder"); }
    static settingsmodels::HistorySyncSetup::ChooseFolder over(std::function<QWidget*()> window);
};

}  // namespace orvelle::app
