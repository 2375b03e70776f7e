#pragma once

// The identity client library: everything a host needs.
#include "quorrel/AccountApi.h"
#include "quorrel/AdminApi.h"
#include "quorrel/ApiError.h"
#include "quorrel/AuthApi.h"
#include "quorrel/AuthClient.h"
#include "quorrel/Records.h"
#include "quorrel/Transport.h"
#include "quorrel/Version.h"
