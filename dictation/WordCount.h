#pragma once

#include <QString>

namespace orvelle::dictation {

// Words of a text for telemetry: the non-empty pieces between whitespace and line breaks.
qint64 wordCount(const QString& text);

}  // namespace orvelle::dictation
