/*
 * Builds the fixed table of portal doors once and hands out the same list by reference from then
 * on. The rows hold each product's own words, icon, colour and paths, while the web origin is
 * taken once from zentrelWebEndpoint() and put in front of every row's path, so the setting moves
 * all the previews together. The app schemes do not depend on that setting.
 */
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelEcosystemPortals.h"

#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelWebEndpoint.h"

namespace zentrel::ZentrelEcosystemPortals {

// A function-local static is initialised exactly once even when threads race to the first call.
// The later ones wait, then share the finished list.
const std::vector<EcosystemPortalDestination>& allDestinations() {
    static const std::vector<EcosystemPortalDestination> destinations = [] {
        const std::string& web = zentrelWebEndpoint();
        auto door = [&](const char* id, const char* title, const char* pitch, const char* icon,
                        const char* accent, const char* scheme, const char* webPath) {
            // The endpoint never ends in a slash, so each webPath has to begin with one or host
            // and path would run together.
            return EcosystemPortalDestination{id, title, pitch, icon, accent, scheme, web + webPath};
        };
        // Path, scheme and id are spelled out separately because none can be derived from another:
        // "surfrescue" has the scheme word "surfrescue3d" but the path word "surfrescue", while
        // "vantor" uses "vantor3d" for both.
        return std::vector<EcosystemPortalDestination>{
            door("wallplanner", "WallPlanner 3D",
                 "Step through into a furnished living room and rearrange every wall", "sofa.fill", "#10B981",
                 "wallplanner3d://open", "/app/wallplanner"),
            door("kitchenplanner", "KitchenPlanner 3D",
                 "Walk into a kitchen and try a new island before you build it", "cooktop.fill", "#F59E0B",
                 "kitchenplanner3d://open", "/app/kitchenplanner3d"),
            door("vantor", "Vantor 3D", "Open the side door into your 2-car EV & workshop bay",
                 "car.garage.closed", "#14B8A6", "vantor3d://open", "/app/vantor3d"),
            door("vanbuild", "VanBuild 3D", "Climb into a camper van and lay out your bed, galley and solar",
                 "bus.fill", "#FB923C", "vanbuild3d://open", "/app/vanbuild3d"),
            door("homecinema", "HomeCinema 3D", "Dim the lights and take the best seat in your home theatre",
                 "tv.and.hifispeaker.fill", "#EAB308", "homecinema3d://open", "/app/homecinema3d"),
            door("stagerig", "StageRig 3D", "Walk on stage and aim every light of tonight's show", "sparkles",
                 "#06B6D4", "stagerig3d://open", "/app/stagerig3d"),
            door("surfrescue", "SurfRescue 3D", "Launch the rescue boat into the surf and reach the swimmers",
                 "ferry.fill", "#0EA5E9", "surfrescue3d://open", "/app/surfrescue"),
            door("cliffclimb", "CliffClimb 3D", "Chalk up and find your route up the sunlit cliff face",
                 "figure.climbing", "#FACC15", "cliffclimb3d://open", "/app/cliffclimb3d"),
            door("salvagesub", "SalvageSub 3D", "Dive with the salvage sub to the wreck on the sea floor",
                 "water.waves", "#22D3EE", "salvagesub3d://open", "/app/salvagesub3d"),
        };
    }();
    return destinations;
}

}  // namespace zentrel::ZentrelEcosystemPortals
