#pragma once
// The maker's web endpoint: web previews of sister applications, and the catalog and room
// addresses that live beside them. A setting with a default, so tests can point it at loopback.

#include <string>

namespace zentrel {

inline constexpr const char* kZentrelWebEndpointDefault = "https://web.zentrel.studio";

// Scheme and host without a trailing slash: $ZENTREL_WEB_ENDPOINT when it is an http(s) address
// without path, query or white space, else the default. Read once per process.
const std::string& zentrelWebEndpoint();

// The endpoint's host (and port) alone, e.g. "web.zentrel.studio", for addresses whose scheme is
// fixed whatever the setting says: the catalog (https), room previews (https) and relays (wss).
std::string zentrelWebEndpointHost();

}  // namespace zentrel
