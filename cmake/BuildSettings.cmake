# Build settings: fixed at build time, overridable with -D on the cmake line (see README).
set(CALVEX_RELEASE_FEED_HOST "updates.calvex.invalid" CACHE STRING
    "Host of the release feed; the feed is https://<host>/calvex/latest.json")
set(CALVEX_UPDATE_PUBLIC_KEY "" CACHE STRING
    "minisign public key (base64 text of the two-line public-key file) that release signatures are checked against")
set(CALVEX_VAULT_PASSWORD "calvex-vault-K7m2Qx9p" CACHE STRING
    "Password of the credential vault; must stay the value existing snapshots were created with")
set(CALVEX_APP_ID "net.brantwick.calvex" CACHE STRING "Application identifier naming the per-user data directories")

configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in ${CMAKE_BINARY_DIR}/generated/BuildSettings.h @ONLY)
