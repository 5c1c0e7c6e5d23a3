// Feeds arbitrary bytes to the USDZ package reader (libzip and our glue around it).
#include <cstddef>
#include <cstdint>
#include <span>

#include "Platform/Scene/UsdzArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)platform::readUsdzScene(std::span<const std::uint8_t>(data, size));
    return 0;
}
