/*
 * Defines the log category used for messages from the dictionary code.
 */
#include "dictionary/DictionaryLog.h"

namespace orvelle::dictionary {
ORV_DEFINE_LOG(dictionary, "OrvelleMac.dictionary")
}
