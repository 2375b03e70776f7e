# Service addresses and public identifiers of a deployment. A build for a real deployment sets these on
# the cmake command line; the defaults are placeholders under .invalid so nothing reaches a real service.
set(ORVELLE_PRODUCTION_HOST "production.orvelle.invalid" CACHE STRING "Production service host")
set(ORVELLE_STAGING_HOST "staging.orvelle.invalid" CACHE STRING "Staging service host")
set(ORVELLE_IDENTITY_CLIENT_ID "00000000-0000-0000-0000-000000000000" CACHE STRING "Identity client identifier")
set(ORVELLE_ENVIRONMENT "production" CACHE STRING "Build environment: production or staging")
# Product analytics: the ingestion address and the project token of each environment. Empty tokens (the
# default) and the placeholder address mean that no analytics leave the machine.
set(ORVELLE_ANALYTICS_URL "https://analytics.orvelle.invalid" CACHE STRING "Analytics ingestion address")
set(ORVELLE_ANALYTICS_TOKEN_PRODUCTION "" CACHE STRING "Analytics project token, production")
set(ORVELLE_ANALYTICS_TOKEN_STAGING "" CACHE STRING "Analytics project token, staging")
set(ORVELLE_ORGANISATION_DOMAINS "orvelle.invalid,orvelle-staff.invalid,orvelle-test.invalid" CACHE STRING
    "The organisation's own e-mail domains (three, lower case, separated by commas), whose users are marked internal")
# The public Ed25519 key (base64 of its 32 bytes) that update archives must be signed with. Empty: this
# build installs no updates.
set(ORVELLE_UPDATE_PUBLIC_KEY "" CACHE STRING "Public key that signs update archives")
# The build number this build reports to telemetry, the update check and the updater. Release builds set
# it; left empty, it follows the project version (major, minor and patch as two digits each: 0.1.0 is 100).
set(ORVELLE_BUILD_NUMBER "" CACHE STRING "The build number this build reports (a decimal integer); empty: from the version")
if(ORVELLE_BUILD_NUMBER STREQUAL "")
  math(EXPR ORVELLE_BUILD_NUMBER "${PROJECT_VERSION_MAJOR} * 10000 + ${PROJECT_VERSION_MINOR} * 100 + ${PROJECT_VERSION_PATCH}")
endif()
