/*
 * Finds the resource folder on the first call; the function-local static makes that search
 * thread-safe and run once.
 */
#include "Vantor3D/VantorSceneView/VantorResources.h"

namespace vantor {

const platform::ResourceBundle& vantorResources() {
    static const platform::ResourceBundle bundle(
        platform::ResourceBundle::findBesideExecutable({"Resources", "../share/vantor3d/Resources"})
            .value_or(VANTOR_SOURCE_RESOURCE_DIR));
    return bundle;
}

}  // namespace vantor
