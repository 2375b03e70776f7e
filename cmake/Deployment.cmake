# Service addresses and public identifiers of a deployment. A build for a real deployment sets these on
# the cmake command line; the defaults are placeholders under .invalid so nothing reaches a real service.
set(ORVELLE_PRODUCTION_HOST "production.orvelle.invalid" CACHE STRING "Production service host")
set(ORVELLE_STAGING_HOST "staging.orvelle.invalid" CACHE STRING "Staging service host")
set(ORVELLE_IDENTITY_CLIENT_ID "00000000-0000-0000-0000-000000000000" CACHE STRING "Identity client identifier")
set(ORVELLE_ENVIRONMENT "production" CACHE STRING "Build environment: production or staging")
# The public Ed25519 key (base64 of its 32 bytes) that update archives must be signed with. Empty: this
# build installs no updates.
set(ORVELLE_UPDATE_PUBLIC_KEY "" CACHE STRING "Public key that signs update archives")
