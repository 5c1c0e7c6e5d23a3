// vantor3d share encode [FILE]         blueprint JSON (standard input when omitted) -> share package JSON
// vantor3d share decode [CODE_OR_LINK]  a code or deep link (or standard input) -> the blueprint's JSON

#include <cstdio>
#include <optional>
#include <string>

#include "Platform/Json/JsonValue.h"
#include "Vantor3D/VantorApp/Commands/BlueprintDiagnosis.h"
#include "Vantor3D/VantorApp/Commands/Commands.h"
#include "Vantor3D/VantorApp/Commands/StandardInput.h"
#include "Vantor3D/VantorApp/Commands/StandardOutput.h"
#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelUGCShareCodec.h"

namespace vantor {

namespace {

// Turns the blueprint JSON into a package and prints it. isValid is reported but not tested, so a
// package with a false isValid is printed and exits 0 like the others; callers have to read that
// field.
int encode(const cli::Invocation& call) {
    const auto input = readInput(call);
    if (!input) return call.failure(input.error().message);
    const auto blueprint = zentrel::readBlueprintJson(*input);
    if (!blueprint) {
        // The diagnosis runs only once the reader has refused the text; it may find no reason, and
        // then the general words are used.
        const auto why = diagnoseBlueprintJson(*input);
        return call.failure("not a blueprint JSON document: " + why.value_or("it cannot be read"));
    }
    const auto package = zentrel::ZentrelUGCShareCodec::encode(*blueprint);
    // Filled note by note; with no notes the field is printed as an empty array, not left out.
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
    // Every field is plain text the reader accepted, so writing cannot fail.
    if (!standard_output::line(json.value_or("{}"))) return call.failure(standard_output::lastError());
    return 0;
}

int decode(const cli::Invocation& call) {
    // Unlike in encode, the argument is the code or link itself, not the name of a file, and "-"
    // gets no special treatment here. Standard input is read only when there is no argument.
    platform::Expected<std::string> text =
        call.arguments().empty() ? readAll(stdin, "standard input") : std::string(call.arguments()[0]);
    if (!text) return call.failure(text.error().message);
    const auto blueprint = zentrel::ZentrelUGCShareCodec::decode(*text);
    // A code that does not decode and a blueprint that cannot be written both leave json empty, so
    // the single test below covers the two.
    const auto json = blueprint ? zentrel::writeBlueprintJson(*blueprint) : std::nullopt;
    if (!json) return call.failure("Invalid or incomplete ZT3D share code.");  // the banner's words
    if (!standard_output::line(*json)) return call.failure(standard_output::lastError());
    return 0;
}

// Each action allows at most one argument, which is why encode and decode look no further than the
// first.
constexpr cli::Command kShareActions[] = {
    {
        .name = "encode",
        .summary = "read a blueprint JSON document and print its share code, deep link and checks as JSON",
        .arguments = "[FILE]",
        .maxArguments = 1,
        .example = "vantor3d share encode Resources/Examples/garage-bay.blueprint.json",
        .run = encode,
    },
    {
        .name = "decode",
        .summary = "print the blueprint JSON of a share code or deep link (standard input when omitted)",
        .arguments = "[CODE_OR_LINK]",
        .maxArguments = 1,
        .example = "vantor3d share decode 'zentrel-3d://blueprint?code=ZT3D-...'",
        .run = decode,
    },
};

}  // namespace

// Has no run function of its own; the work is done by the actions in the table above.
constinit const cli::Command kShareCommand{
    .name = "share",
    .summary = "encode a blueprint JSON into a share code, or decode a code or link",
    .actions = kShareActions,
};

}  // namespace vantor
