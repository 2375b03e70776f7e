#pragma once

#include <QStringView>

#include <optional>
#include <type_traits>

namespace orvelle {

// The raw-string form of an enumeration: each enum declares `QString toString(E)` and, beside it in its own
// namespace, `std::optional<E> enumFromString(QStringView, std::type_identity<E>)`, which this template finds
// by the enum's namespace; an unknown text gives no value. Call as fromString<UtteranceMode>(u"dictate").
template <typename E>
std::optional<E> fromString(QStringView text) {
    return enumFromString(text, std::type_identity<E>{});
}

}  // namespace orvelle
