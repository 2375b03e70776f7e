/*
 * Turns a phase into short text: the bare case name, or for a failure its message in quotes, as in
 * failed("no input").
 */
#include "dictation/DictationPhase.h"

namespace orvelle::dictation {

QString DictationPhase::description() const {
    switch (kind) {
    case Kind::failed: return QStringLiteral("failed(\"%1\")").arg(message);
    case Kind::idle: return QStringLiteral("idle");
    case Kind::listening: return QStringLiteral("listening");
    case Kind::transcribing: return QStringLiteral("transcribing");
    }
    return {};
}

}  // namespace orvelle::dictation
