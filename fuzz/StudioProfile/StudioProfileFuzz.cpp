// Any stored profile document, local or from the cloud: reading must never crash, and whatever
// reads must write back to a document that reads as the same profile.

#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelStudioProfile.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto profile = zentrel::ZentrelStudioProfile::decodeJSON(text);
    if (!profile) return 0;
    const auto written = profile->encodeJSON();
    if (!written) std::abort();  // everything that reads is finite valid text
    const auto reread = zentrel::ZentrelStudioProfile::decodeJSON(*written);
    if (!reread || !(*reread == *profile)) std::abort();
    if (profile->canonicalSHA256().size() != 64) std::abort();
    if (!(zentrel::ZentrelStudioProfile::mergeCRDT(*profile, *profile) == *profile)) std::abort();
    return 0;
}
