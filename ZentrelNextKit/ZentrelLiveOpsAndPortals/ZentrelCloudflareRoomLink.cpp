/*
 * Builds a room invitation by hashing the blueprint's share digest with its title, turning the
 * hash into three characters behind the letter part, and putting the same path behind both address
 * schemes.
 */
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelCloudflareRoomLink.h"

#include <cstdint>

#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelUGCShareCodec.h"
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelWebEndpoint.h"
#include "ZentrelNextKit/ZentrelViralClipExporter/ZentrelDailyChallengeSeed.h"

namespace zentrel::ZentrelCloudflareRoomLink {

std::string letterPart(std::string_view prefix) {
    std::string letters;
    for (const char c : prefix) {
        if (letters.size() == 3) break;
        if (c >= 'a' && c <= 'z') {
            letters.push_back(static_cast<char>(c - 'a' + 'A'));
        } else if (c >= 'A' && c <= 'Z') {
            letters.push_back(c);
        }
    }
    // The loop stops at three letters, so this only ever pads.
    letters.resize(3, 'S');
    return letters;
}

CloudflareRoomInvite makeInvite(std::string_view prefix, const Zentrel3DBlueprint& blueprint) {
    const std::string digest = ZentrelUGCShareCodec::encode(blueprint).sha256Prefix;
    std::uint64_t h = ZentrelDailyChallengeSeed::deterministicHash(digest, blueprint.title);
    std::string code = letterPart(prefix) + "-";
    // Takes three base-32 digits, the lowest 15 bits of the hash. For h = 1000 the indices are 8,
    // 31 and 0, giving "J9A".
    for (int i = 0; i < 3; ++i, h /= 32) code.push_back(alphabet[h % 32]);  // least significant first

    const std::string room = "/room/" + code;
    const std::string host = zentrelWebEndpointHost();
    return CloudflareRoomInvite{code, "https://" + host + room, "wss://" + host + room};
}

}  // namespace zentrel::ZentrelCloudflareRoomLink
