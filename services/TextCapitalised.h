#pragma once

#include <QString>

namespace orvelle::services {

// The first letter of each blank-separated word upper-cased and the rest of the word lower-cased
// (per scalar, locale-free): "microsoft teams" -> "Microsoft Teams", "google_calendar" -> "Google_calendar".
QString capitalised(const QString& text);

}  // namespace orvelle::services
