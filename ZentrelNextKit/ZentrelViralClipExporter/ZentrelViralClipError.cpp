/*
 * Maps each failure kind to its user text; only a failed finish adds the stored message.
 */
#include "ZentrelNextKit/ZentrelViralClipExporter/ZentrelViralClipError.h"

namespace zentrel {

std::string ZentrelViralClipError::description() const {
    switch (kind_) {
        case Case::finishFailed:
            return "Video finalization failed: " + message_;
        case Case::writerCreationFailed:
            return "Could not initialize hardware video writer.";
        case Case::pixelBufferPoolMissing:
            return "Could not allocate hardware pixel buffer pool.";
    }
    // Reached only if kind_ holds a value outside the enum.
    return {};
}

}  // namespace zentrel
