/*
 * Declares the dictation log category for the sources that log to it.
 */
#pragma once

#include "core/Log.h"

ORV_DECLARE_LOG(dictation);
