// Blueprint reading of any bytes. A document that reads must write canonically, read back equal
// and write the same bytes again.

#include "ZentrelNextKit/UGCBlueprintCodecAndGI/Zentrel3DBlueprint.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto blueprint =
        zentrel::readBlueprintJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!blueprint) return 0;
    const auto json = zentrel::writeBlueprintJson(*blueprint);
    if (!json) std::abort();
    const auto again = zentrel::readBlueprintJson(*json);
    if (!again || *again != *blueprint || zentrel::writeBlueprintJson(*again) != json) std::abort();
    return 0;
}
