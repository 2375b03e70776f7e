#pragma once

#include "platform/UpdaterContract.h"

#include <QByteArray>
#include <QList>
#include <QSet>

#include <expected>
#include <optional>

namespace orvelle::platform {

// The update feed:
//   <updates>
//     <item version="812" displayVersion="2.4" channel="beta" critical="true">
//       <description>What changed</description>
//       <archive url="https://…/Orvelle-2.4.tar.gz" length="123456" signature="base64 of 64 bytes"/>
//     </item>
//   </updates>
// Items without an archive address are skipped; unknown elements and attributes are ignored.
namespace UpdateFeed {

std::expected<QList<UpdateFeedItem>, QString> parse(const QByteArray& xml);

// What an item's signature covers: its build number and the archive's bytes, so that a signed archive
// cannot be offered again under another build number.
QByteArray signedMessage(const QString& build, const QByteArray& archive);

// The item with the highest build among those on the default channel or an allowed one, when that build
// is newer than `currentBuild`. With an unknown running build no item counts as newer.
std::optional<UpdateFeedItem> newest(const QList<UpdateFeedItem>& items, const QSet<QString>& allowedChannels,
                                     std::optional<qint64> currentBuild);

}  // namespace UpdateFeed

}  // namespace orvelle::platform
