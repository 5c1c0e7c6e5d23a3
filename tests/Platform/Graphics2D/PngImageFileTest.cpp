/*
 * Writes small pictures to PNG files and reads them back, then gives the reader missing, cut or
 * oversized input. Whatever layout is written, reading returns straight-alpha BGRA, so the
 * expected bytes are in that order. Tests that use the disk work inside a TempDir, which deletes
 * itself with its contents at the end of the test; the others build PNG bytes in memory.
 */
#include "Platform/Graphics2D/PngImageFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include <zlib.h>

namespace platform {
namespace {

// The process id and test name keep parallel runs out of each other's folders. Create it only
// inside a running test, because current_test_info() is null elsewhere, and do not copy it: each
// copy's destructor would remove the same folder.
struct TempDir {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("png-image-test-" + std::to_string(::getpid()) + "-" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempDir() { std::filesystem::create_directories(path); }
    ~TempDir() { std::filesystem::remove_all(path); }
};

TEST(PngImageFile, RoundTripsEveryLayoutAsStraightBgra) {
    TempDir dir;
    struct Case {
        const char* name;
        PixelFormat format;
        AlphaMode alpha;
        std::vector<std::uint8_t> pixels;  // one opaque and one half-transparent pixel
    };
    // Stored: red opaque, then green at alpha 128.
    const Case cases[] = {
        {"rgba straight", PixelFormat::rgba8, AlphaMode::straight, {255, 0, 0, 255, 0, 200, 0, 128}},
        {"bgra straight", PixelFormat::bgra8, AlphaMode::straight, {0, 0, 255, 255, 0, 200, 0, 128}},
        {"bgra premultiplied",
         PixelFormat::bgra8,
         AlphaMode::premultiplied,
         {0, 0, 255, 255, 0, 100, 0, 128}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto image = Image::make(2, 1, k.format, k.alpha, k.pixels);
        ASSERT_TRUE(image);
        const std::string file = (dir.path / "out.png").string();
        ASSERT_TRUE(writePngImage(*image, file).has_value());
        const auto back = readPngImage(file);
        ASSERT_TRUE(back.has_value()) << back.error().message;
        EXPECT_EQ((*back)->width, 2);
        EXPECT_EQ((*back)->height, 1);
        EXPECT_EQ((*back)->format, PixelFormat::bgra8);
        EXPECT_EQ((*back)->alpha, AlphaMode::straight);
        const auto& p = (*back)->pixels;
        // The opaque pixel must match exactly, since multiplying or dividing by full alpha changes
        // nothing.
        EXPECT_EQ(std::vector<int>(p.begin(), p.begin() + 4), (std::vector<int>{0, 0, 255, 255}));
        // Green of the second pixel. The premultiplied case stores 100 at alpha 128, which becomes
        // 100 × 255 / 128 ≈ 199, hence the tolerance.
        EXPECT_NEAR(p[5], 200, 2);
        EXPECT_EQ(p[7], 128);
    }
}

// A PNG signature, a header chunk claiming width × height and an empty data chunk.
std::vector<std::uint8_t> headerOnly(std::uint32_t width, std::uint32_t height) {
    // After the 8-byte signature comes the header chunk's length, 13: two 4-byte sizes and five
    // single bytes.
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
    // A chunk's checksum covers its type and data but not its length, so the start of the type is
    // remembered.
    const std::size_t type = png.size();
    png.insert(png.end(), {'I', 'H', 'D', 'R'});
    // PNG integers are big-endian: 100000 is written as 00 01 86 A0.
    for (const std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(v >> shift));
    png.insert(png.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
    const uLong crc = crc32(0, png.data() + type, static_cast<uInt>(png.size() - type));
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(crc >> shift));
    png.insert(png.end(), {0, 0, 0, 0, 'I', 'D', 'A', 'T'});
    // With no data, the checksum covers just the four type letters.
    const uLong dataCrc = crc32(0, png.data() + png.size() - 4, 4);
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(dataCrc >> shift));
    return png;
}

TEST(PngImageFile, RefusesHugeOrTruncatedPicturesFromMemory) {
    const auto huge = decodePngImage(headerOnly(100000, 100000));
    ASSERT_FALSE(huge.has_value());
    // At four bytes a pixel this picture would need 40 GB. Checking the message shows that it was
    // refused for its size and not for its missing pixels, which also make the 4 × 4 header fail.
    EXPECT_NE(huge.error().message.find("too large"), std::string::npos) << huge.error().message;
    EXPECT_FALSE(decodePngImage(headerOnly(4, 4)).has_value()) << "a header without pixels";
    EXPECT_FALSE(decodePngImage({}).has_value());
}

TEST(PngImageFile, ReportsWhatCannotBeReadOrWritten) {
    TempDir dir;
    const auto missing = readPngImage((dir.path / "missing.png").string());
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().message.find("missing.png"), std::string::npos);

    const auto text = dir.path / "text.png";
    std::ofstream(text) << "not a picture";
    EXPECT_FALSE(readPngImage(text.string()).has_value());

    // A PNG cut short after its header.
    const auto image = Image::make(64, 64, PixelFormat::rgba8, AlphaMode::straight,
                                   std::vector<std::uint8_t>(64 * 64 * 4, 77));
    const auto whole = dir.path / "whole.png";
    ASSERT_TRUE(writePngImage(*image, whole.string()).has_value());
    std::filesystem::copy_file(whole, dir.path / "cut.png");
    std::filesystem::resize_file(dir.path / "cut.png", std::filesystem::file_size(whole) / 2);
    EXPECT_FALSE(readPngImage((dir.path / "cut.png").string()).has_value());

    const auto nowhere = dir.path / "no-such-folder" / "out.png";
    const auto written = writePngImage(*image, nowhere.string());
    ASSERT_FALSE(written.has_value());
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    // An image without pixels must fail and leave no file behind.
    EXPECT_FALSE(writePngImage(Image{}, (dir.path / "empty.png").string()).has_value());
    EXPECT_FALSE(std::filesystem::exists(dir.path / "empty.png"));
}

}  // namespace
}  // namespace platform
