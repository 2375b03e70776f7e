#pragma once

#include <QString>

namespace orvelle::app {

// The desktop entry that hands links of the application's scheme to this binary: written to the user's
// XDG data folder and made the scheme's default handler, when missing or pointing at another binary.
namespace DesktopEntry {

inline const QString fileName = QStringLiteral("orvelle-url-handler.desktop");
inline const QString mimeType = QStringLiteral("x-scheme-handler/orvelle");

QString entryText(const QString& binaryPath);
// Returns true when something was written. `dataHome` and `configHome` are the XDG base folders.
bool registerUrlHandler(const QString& binaryPath, const QString& dataHome, const QString& configHome);
// The mimeapps.list text with the scheme's default set to the entry (other lines kept as they were).
QString withDefaultHandler(const QString& mimeapps);

}  // namespace DesktopEntry
}  // namespace orvelle::app
