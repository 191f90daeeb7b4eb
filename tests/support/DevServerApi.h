#pragma once

// REST access to the devserver as one of its seeded people: a client holding that person's
// access token and the resources over it, for tests that set up state or read it back.

#include "client/api/ApiClient.h"
#include "client/api/resources/ApiResources.h"

#include <QUrl>

#include <memory>

namespace calvex::test {

struct DevServerApi
{
    DevServerApi(const QUrl &baseUrl, const QString &token)
    {
        ApiClientOptions options;
        options.baseUrl = baseUrl.toString(QUrl::StripTrailingSlash);
        options.getToken = [token]() -> QCoro::Task<std::optional<QString>> { co_return token; };
        client = std::make_unique<ApiClient>(options);
        api = std::make_unique<ApiResources>(client.get());
    }

    std::unique_ptr<ApiClient> client;
    std::unique_ptr<ApiResources> api;
};

} // namespace calvex::test
