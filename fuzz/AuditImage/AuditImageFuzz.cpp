// Feeds arbitrary bytes to the audit command's image path: the PNG file reader (libpng and our
// glue around it), then the photorealism sample and measurements of whatever image came out.
// The bytes are a file in memory, so the reader opens a path exactly as the command does.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/Graphics2D/PngImageFile.h"
#include "ZentrelNextKit/ZentrelRealismAndOCRGate/ZentrelRealismAndOCRGate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("audit-image", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) return 0;
        done += static_cast<std::size_t>(n);
    }
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const auto image = platform::readPngImage(path);
    if (image) (void)zentrel::ZentrelRealismAndOCRGate::auditPhotorealism(**image, 1.0);
    return 0;
}
