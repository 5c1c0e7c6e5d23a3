// Any catalog document the web endpoint may send: reading must never crash, and whatever reads
// must write back to a document that reads as the same payload.

#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/LiveOpsCatalogPayload.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto payload = zentrel::LiveOpsCatalogPayload::decodeJSON(text);
    if (!payload) return 0;
    const auto written = payload->encodeJSON();
    if (!written) std::abort();  // everything that reads is valid text
    const auto reread = zentrel::LiveOpsCatalogPayload::decodeJSON(*written);
    if (!reread || !(*reread == *payload)) std::abort();
    return 0;
}
