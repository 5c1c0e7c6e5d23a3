// vantor3d share encode          blueprint JSON on standard input -> the share package as JSON
// vantor3d share decode [TEXT]   a code or deep link (or standard input) -> the blueprint's JSON

#include "Vantor3D/VantorApp/Commands/Commands.h"

#include "Platform/Json/JsonValue.h"
#include "Vantor3D/VantorApp/Commands/StandardInput.h"
#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelUGCShareCodec.h"

#include <cstdio>
#include <optional>
#include <string>

namespace vantor {

namespace {

int usage() {
    std::fputs(
        "usage: vantor3d share encode < blueprint.json\n"
        "       vantor3d share decode [CODE_OR_LINK]   (standard input when omitted)\n",
        stderr);
    return 2;
}

int encode() {
    const auto input = readStandardInput();
    const auto blueprint = input ? zentrel::readBlueprintJson(*input) : std::nullopt;
    if (!blueprint) {
        std::fputs("vantor3d share encode: standard input is not a blueprint JSON document.\n", stderr);
        return 1;
    }
    const auto package = zentrel::ZentrelUGCShareCodec::encode(*blueprint);
    auto notes = platform::JsonValue::array();
    for (const auto& note : package.validationNotes) notes.push(note);
    const auto json = platform::writeJson(platform::JsonValue::object()
                                              .set("shareCode", package.shareCode)
                                              .set("deepLinkURL", package.deepLinkURL)
                                              .set("compressedBytes", package.compressedBytes)
                                              .set("rawJSONBytes", package.rawJSONBytes)
                                              .set("sha256Prefix", package.sha256Prefix)
                                              .set("isValid", package.isValid)
                                              .set("validationNotes", std::move(notes)));
    std::printf("%s\n", json.value_or("{}").c_str());  // every field is plain text the reader accepted
    return 0;
}

int decode(CommandArgs args) {
    std::optional<std::string> text;
    if (args.empty())
        text = readStandardInput();
    else
        text = std::string(args.front());
    const auto blueprint = text ? zentrel::ZentrelUGCShareCodec::decode(*text) : std::nullopt;
    const auto json = blueprint ? zentrel::writeBlueprintJson(*blueprint) : std::nullopt;
    if (!json) {
        std::fputs("Invalid or incomplete ZT3D share code.\n", stderr);
        return 1;
    }
    std::printf("%s\n", json->c_str());
    return 0;
}

}  // namespace

int runShareCommand(CommandArgs args) {
    if (args.size() == 1 && args[0] == "encode") return encode();
    if ((args.size() == 1 || args.size() == 2) && args[0] == "decode") return decode(args.subspan(1));
    return usage();
}

}  // namespace vantor
