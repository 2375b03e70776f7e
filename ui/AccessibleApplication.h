#pragma once

namespace orvelle::ui {

// The application's root on the accessibility bus. Qt's own root leaves pop-up windows out, so the tray's
// panel and every menu would be missing from the tree a screen reader walks; this root lists every
// top-level window. Install it once, right after the application object is made and before any window
// shows.
namespace AccessibleApplication {
void install();
}  // namespace AccessibleApplication

}  // namespace orvelle::ui
