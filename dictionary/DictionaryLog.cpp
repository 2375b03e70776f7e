#include "dictionary/DictionaryLog.h"

namespace orvelle {
ORV_DEFINE_LOG(dictionary, "OrvelleMac.dictionary")
}
