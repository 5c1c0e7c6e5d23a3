// USDZ through libzip.
//  [X] Stored and deflated entries (the format itself only uses stored ones).
//  [X] ASCII root layer (.usda).
//  [ ] Binary crate layers (.usdc): such packages read as "no scene".
//  [ ] Textures inside the package.
#include "Platform/Scene/UsdzArchive.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

#include "Platform/Scene/UsdScene.h"

namespace platform {

namespace {

// Our largest layer is about 650 KB; a layer past this is not one we can use, and stopping there
// bounds the memory and time a damaged or hostile package can cost.
constexpr zip_uint64_t maxLayerBytes = 32u << 20;
// Entries are read in pieces of this size, so memory follows the bytes that really arrive and
// never a size the headers merely declare.
constexpr std::size_t readChunkBytes = 64u << 10;

bool hasExtension(const char* name, std::string_view ext) {
    const std::string_view n(name);
    if (n.size() < ext.size()) return false;
    for (std::size_t i = 0; i < ext.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(n[n.size() - ext.size() + i])) != ext[i]) return false;
    return true;
}

std::shared_ptr<Scene> readArchive(zip_t* archive) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            continue;
        const bool usda = hasExtension(st.name, ".usda");
        if (!usda && !hasExtension(st.name, ".usdc") && !hasExtension(st.name, ".usd")) continue;
        // The first layer is the root; one we cannot read means the package cannot be read.
        if (!usda || ((st.valid & ZIP_STAT_SIZE) && st.size > maxLayerBytes)) return nullptr;
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (!file) return nullptr;
        // Read to the end of the entry (libzip checks the CRC when it reaches it), and stop at
        // once when the data runs past the cap, whatever the headers said.
        std::string text;
        std::vector<char> chunk(readChunkBytes);
        bool failed = false;
        for (;;) {
            const zip_int64_t n = zip_fread(file, chunk.data(), chunk.size());
            if (n <= 0) {
                failed = n < 0;
                break;
            }
            if (text.size() + static_cast<zip_uint64_t>(n) > maxLayerBytes) {
                failed = true;
                break;
            }
            text.append(chunk.data(), static_cast<std::size_t>(n));
        }
        if (zip_fclose(file) != 0 || failed) return nullptr;
        if ((st.valid & ZIP_STAT_SIZE) && text.size() != st.size) return nullptr;
        return readUsdaScene(text);
    }
    return nullptr;
}

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

std::shared_ptr<Scene> loadUsdzScene(const std::filesystem::path& path) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) return nullptr;
    auto scene = readArchive(archive);
    zip_discard(archive);
    return scene;
}

std::shared_ptr<Scene> readUsdzScene(std::span<const std::uint8_t> bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return nullptr;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(source);
        return nullptr;
    }
    auto scene = readArchive(archive);
    zip_discard(archive);  // frees the source too
    return scene;
}

std::vector<std::uint8_t> makeUsdzArchive(const std::vector<UsdzEntry>& entries) {
    constexpr std::uint32_t dosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01, the zip epoch
    constexpr std::uint16_t paddingFieldId = 0x1986;
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> central;
    for (const UsdzEntry& e : entries) {
        const auto crc =
            static_cast<std::uint32_t>(crc32(0, e.data.data(), static_cast<uInt>(e.data.size())));
        const auto offset = static_cast<std::uint32_t>(out.size());
        std::size_t pad = (64 - (out.size() + 30 + e.name.size()) % 64) % 64;
        if (pad != 0 && pad < 4) pad += 64;  // an extra field needs its 4-byte header
        const auto size = static_cast<std::uint32_t>(e.data.size());
        put32(out, 0x04034b50);
        put16(out, 20);  // version needed: 2.0
        put16(out, 0);   // flags
        put16(out, 0);   // stored
        put16(out, 0);
        put16(out, dosDate);
        put32(out, crc);
        put32(out, size);
        put32(out, size);
        put16(out, static_cast<std::uint32_t>(e.name.size()));
        put16(out, static_cast<std::uint32_t>(pad));
        out.insert(out.end(), e.name.begin(), e.name.end());
        if (pad) {
            put16(out, paddingFieldId);
            put16(out, static_cast<std::uint32_t>(pad - 4));
            out.insert(out.end(), pad - 4, 0);
        }
        out.insert(out.end(), e.data.begin(), e.data.end());

        put32(central, 0x02014b50);
        put16(central, 20);  // made by: 2.0, MS-DOS attributes
        put16(central, 20);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, dosDate);
        put32(central, crc);
        put32(central, size);
        put32(central, size);
        put16(central, static_cast<std::uint32_t>(e.name.size()));
        put16(central, 0);  // extra
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        put32(central, 0);  // external attributes
        put32(central, offset);
        central.insert(central.end(), e.name.begin(), e.name.end());
    }
    const auto centralOffset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

bool writeUsdzFile(const std::filesystem::path& path, const std::vector<UsdzEntry>& entries) {
    const std::vector<std::uint8_t> bytes = makeUsdzArchive(entries);
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) return false;
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!f) return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (!ec) return true;
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    return false;
}

}  // namespace platform
