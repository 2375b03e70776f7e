#pragma once

#include "storage/HistoryRecord.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace orvelle::storage::detail {

// A direct reader of the history file's common form (what our own writer produces): an array of flat
// objects with string, number, null and Boolean values. Nothing means "not handled here", and the caller
// then decodes with the general JSON parser, which decides whether the text is valid; so for every text
// this accepts, the result equals the general decoding.
std::optional<std::vector<HistoryRecord>> readHistoryFast(const QByteArray& json);

}  // namespace orvelle::storage::detail
