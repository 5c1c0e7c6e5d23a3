#pragma once
// HttpClient on libcurl's multi interface, one network thread per client.
//   [X] GET over https only (redirects too, at most 5); TLS peer and host verification always on.
//   [X] Trusted roots: the system's store, or one CA file in its place (tests bring their own).
//   [X] Whole-request time-out; a body over the cap fails the request (announced or streamed).
//   [X] Concurrent requests; cancellation drops the transfer and its delivery.
//   [X] No cache and no cache headers: a GET is always answered by the server (the protocol's
//       default behaviour for a client without a store).
//   [ ] No methods other than GET, no request headers or bodies, no cookies, no proxy settings
//       beyond libcurl's environment defaults.

#include <memory>
#include <string>

#include "Platform/Core/MainQueue.h"
#include "Platform/Net/Http/HttpClient.h"

namespace platform {

class CurlHttpClient final : public HttpClient {
  public:
    struct Options {
        std::string caFile;  // PEM bundle trusted instead of the system's; empty: the system's
    };

    // Completions are posted to `queue`, which must outlive the client. Starts the network thread.
    CurlHttpClient(MainQueue& queue, Options options);
    // Ends every transfer without delivering it and joins the network thread.
    ~CurlHttpClient() override;

    HttpTask get(HttpRequest request, HttpCompletion completion) override;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
