#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace orvelle::services {

// The download token in an installer image's file name: "Orvelle-<version>-<8 characters>.dmg", with an
// optional copy suffix (" (2)" or "-2") that browsers add to a repeated download.
namespace DownloadToken {
std::optional<QString> token(const QString& fileName);
// The distinct tokens of the paths' file names, in order of first appearance, at most 3.
QStringList tokens(const QStringList& paths);
}  // namespace DownloadToken

}  // namespace orvelle::services
