/*
 * Reads the web endpoint setting once, strips trailing slashes and falls back to the default
 * unless a bare http or https origin remains. The host is cut from that stored value.
 */
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelWebEndpoint.h"

#include <cstdlib>
#include <string_view>

namespace zentrel {

namespace {

bool isPlainOrigin(std::string_view url) {
    std::string_view rest;
    if (url.starts_with("https://")) {
        rest = url.substr(8);
    } else if (url.starts_with("http://")) {
        rest = url.substr(7);
    } else {
        return false;
    }
    if (rest.empty()) return false;
    // Colon and brackets admit ports and IPv6 literals; a slash, a question mark or a space
    // rejects the whole value.
    for (const char c : rest) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

const std::string& zentrelWebEndpoint() {
    static const std::string endpoint = [] {
        const char* configured = std::getenv("ZENTREL_WEB_ENDPOINT");
        std::string value = configured ? configured : "";
        while (!value.empty() && value.back() == '/') value.pop_back();
        return isPlainOrigin(value) ? value : std::string(kZentrelWebEndpointDefault);
    }();
    return endpoint;
}

std::string zentrelWebEndpointHost() {
    const std::string& endpoint = zentrelWebEndpoint();
    // The stored endpoint contains "://": with http it is found at 4, so the host starts at 7.
    return endpoint.substr(endpoint.find("://") + 3);
}

}  // namespace zentrel
