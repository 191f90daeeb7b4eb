#pragma once

// REST fault switches, consulted by the HTTP layer for every request under /calvex/api/v1 (the
// instance configuration included, the OAuth endpoints and /__devserver/ not). The control endpoints
// that set them belong to the cable side; they only write these fields. To expire every access token
// at once, call OAuthServer::expireAllAccessTokens().

#include <atomic>

namespace devserver {

struct Faults
{
    // The next N REST requests are answered 500 / 401 (500 first when both are set).
    int failNextWith500 = 0;
    int failNextWith401 = 0;
    // Added before each REST reply, on top of --latency-ms.
    int extraLatencyMs = 0;
    // The next N uploads (POST .../uploads) lose their connection once the request is in, unanswered.
    int dropNextUploads = 0;
};

} // namespace devserver
