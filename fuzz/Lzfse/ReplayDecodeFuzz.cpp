// Any replay blob from a file: unpacking yields a package or nothing, and a package packs again
// into a blob that unpacks to the same package.

#include <cstdlib>

#include "ZentrelNextKit/ZentrelViralClipExporter/DeterministicReplayPackage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace seed = zentrel::ZentrelDailyChallengeSeed;
    const auto package = seed::decodeReplay({data, size});
    if (!package) return 0;
    const auto blob = seed::encodeReplayUnder50KB(*package);
    if (!blob) return 0;  // larger than the limit once re-packed
    const auto again = seed::decodeReplay(*blob);
    if (!again || *again != *package) std::abort();
    return 0;
}
