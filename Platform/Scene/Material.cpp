/*
 * Maps each lighting model to a fixed text name; a value outside the enumerators falls through to
 * "blinn".
 */
#include "Platform/Scene/Material.h"

namespace platform {

std::string_view lightingModelName(LightingModel model) {
    switch (model) {
        case LightingModel::blinn:
            return "blinn";
        case LightingModel::physicallyBased:
            return "physicallyBased";
        case LightingModel::constant:
            return "constant";
    }
    return "blinn";
}

}  // namespace platform
