#pragma once
// The walk-in portals of the ecosystem hub: doors from this application into the 3D scenes of
// nine sister applications, this one included. A constant list; any thread.

#include <string>
#include <vector>

namespace zentrel {

struct EcosystemPortalDestination {
    std::string id;             // lower-case, e.g. "vantor"
    std::string title;          // "Vantor 3D"
    std::string doorwayPitch;   // one inviting sentence
    std::string icon;           // system symbol name
    std::string accentHex;      // "#14B8A6"
    std::string urlScheme;      // "vantor3d://open"
    std::string webPreviewURL;  // web endpoint + "/app/" + product word
    friend bool operator==(const EcosystemPortalDestination&, const EcosystemPortalDestination&) = default;
};

namespace ZentrelEcosystemPortals {

// The nine destinations in hub order; web previews on zentrelWebEndpoint().
const std::vector<EcosystemPortalDestination>& allDestinations();

}  // namespace ZentrelEcosystemPortals

}  // namespace zentrel
