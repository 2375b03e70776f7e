#pragma once

namespace orvelle::settingsmodels {

// The steps of the tour that leads from the home screen to the spoken-languages row.
enum class LanguagesTourStep { intro = 0, openYou = 1, languages = 2, done = 3 };

// The places the tour points at: the sidebar row of the profile screen and its languages row.
enum class TourTarget { you, languages };

}  // namespace orvelle::settingsmodels
