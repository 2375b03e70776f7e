#pragma once

#include <QStringView>

#include <optional>

namespace orvelle {

// The raw-string form of an enumeration: each enum declares `QString toString(E)` and specialises this
// template beside it; an unknown text gives no value. Call as fromString<UtteranceMode>(u"dictate").
template <typename E>
std::optional<E> fromString(QStringView text);

}  // namespace orvelle
