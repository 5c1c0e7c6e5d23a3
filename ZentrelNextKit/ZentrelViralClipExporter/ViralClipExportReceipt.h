#pragma once
// What a finished reel export reports. Plain value, any thread.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

namespace zentrel {

struct ViralClipExportReceipt {
    std::filesystem::path fileURL;  // where the clip was written (an absolute file path)
    std::int64_t width = 0;         // pixels, as requested
    std::int64_t height = 0;
    std::int64_t fps = 0;
    std::int64_t frameCount = 0;     // frames requested
    std::int64_t fileSizeBytes = 0;  // 0 when the size could not be read
    double encodeSeconds = 0;        // from the start of the export to the end of finishing
    std::string codecName;           // "HEVC"

    double sizeKB() const { return static_cast<double>(fileSizeBytes) / 1024; }
    double durationSeconds() const {
        return static_cast<double>(frameCount) / static_cast<double>(std::max<std::int64_t>(fps, 1));
    }

    bool operator==(const ViralClipExportReceipt&) const = default;
};

}  // namespace zentrel
