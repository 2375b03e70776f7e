#pragma once

#include <QStringView>

#include <optional>

namespace orvelle {

// The parts of a URL's text as they were written. QUrl lower-cases the scheme and host and maps the host
// through IDNA, so rules that compare them exactly (links of the application's scheme, browser returns)
// read them here.
namespace UrlText {

// The text before the first ':'; none when there is no colon or nothing before it.
std::optional<QStringView> scheme(QStringView url);
// The host of the authority after "<scheme>://", without user info and port; none without an authority.
std::optional<QStringView> host(QStringView url);
// What follows the authority: the path, query and fragment ("" when there is none).
QStringView afterAuthority(QStringView url);

}  // namespace UrlText

}  // namespace orvelle
