#pragma once
// Blueprints the tests share: the one a fresh store makes, and a large scene.

#include "ZentrelNextKit/UGCBlueprintCodecAndGI/Zentrel3DBlueprint.h"

#include <string>

namespace samples {

inline zentrel::Zentrel3DBlueprint storeBlueprint() {
    return {1,
            zentrel::BlueprintSceneKind::roomLayout,
            "Vantor \u00B7 2-Car EV Bay",
            "2-Car EV Bay",
            {{"bayWidthFt", 22}, {"bayDepthFt", 22}, {"steerDeg", 14}},
            {{"carDoor", true}, {"liftgate", true}, {"garageDoor", true}, {"evCharger", true}},
            {}};
}

// Coordinates with fractions that need every digit of a float to read back.
inline zentrel::Zentrel3DBlueprint sceneWithNodes(int count) {
    auto b = storeBlueprint();
    b.title = "Rack wall";
    for (int i = 0; i < count; ++i)
        b.nodes.push_back({"rack_" + std::to_string(i % 7), 0.1f * static_cast<float>(i) - 12.3f,
                           static_cast<float>(i % 5) / 3.0f, -static_cast<float>(i) * 1.37f,
                           static_cast<float>(i * 45 % 360), 1.0f + static_cast<float>(i % 3) * 0.25f});
    return b;
}

}  // namespace samples
