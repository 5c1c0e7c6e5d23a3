#pragma once
// One host found by browsing: its advertised service name, twice, so lists can key on `id`.

#include <string>

namespace zentrel {

struct BonjourPeerSummary {
    std::string id;    // the advertised service name
    std::string name;  // the advertised service name (same as id)

    bool operator==(const BonjourPeerSummary&) const = default;
};

}  // namespace zentrel
