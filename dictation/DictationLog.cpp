/*
 * Defines the one log category that the dictation code writes to.
 */
#include "dictation/DictationLog.h"

ORV_DEFINE_LOG(dictation, "OrvelleMac.dictation")
