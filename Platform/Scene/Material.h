#pragma once
// Materials of the retained scene graph: a lighting model and a set of properties whose contents
// are a colour, a number or an image. Shared by reference between geometries, like SceneKit's.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "Platform/Core/SimdMath.h"
#include "Platform/Scene/Color.h"
#include "Platform/Scene/Image.h"

namespace platform {

enum class LightingModel {
    blinn,            // the default of a new material; shaded as a non-metal physically based surface
    physicallyBased,  // metal/rough
    constant,         // unlit: diffuse (times multiply) plus emission
};

// Stable names, compared by callers that look for one model across a hierarchy.
std::string_view lightingModelName(LightingModel model);

enum class WrapMode {
    clamp,
    repeat,
    mirror,
};

// Where a shader modifier's text is spliced into the renderer's shaders.
enum class ShaderModifierEntryPoint {
    geometry,
    surface,
    lightingModel,
    fragment,
};

struct MaterialProperty {
    // Empty contents mean "the model's default" for that property.
    using Contents = std::variant<std::monostate, Color, float, std::shared_ptr<const Image>>;
    Contents contents;
    float intensity = 1;  // scales the contents (emission strength, normal depth)
    Float4x4 contentsTransform = Float4x4::identity();  // applied to texture coordinates (u, v, 0, 1)
    WrapMode wrapS = WrapMode::clamp;
    WrapMode wrapT = WrapMode::clamp;

    [[nodiscard]] bool empty() const { return std::holds_alternative<std::monostate>(contents); }
    const Color* color() const { return std::get_if<Color>(&contents); }
    const float* number() const { return std::get_if<float>(&contents); }
    const Image* image() const {
        auto p = std::get_if<std::shared_ptr<const Image>>(&contents);
        return p ? p->get() : nullptr;
    }
    std::shared_ptr<const Image> sharedImage() const {
        auto p = std::get_if<std::shared_ptr<const Image>>(&contents);
        return p ? *p : nullptr;
    }

    void setColor(Color c) { contents = c; }
    void setNumber(float v) { contents = v; }
    void setImage(std::shared_ptr<const Image> image) {
        if (image)
            contents = std::move(image);
        else
            contents = std::monostate{};
    }
    void clear() { contents = std::monostate{}; }

    // Images compare by identity: an image is never changed in place.
    bool operator==(const MaterialProperty&) const = default;
};

// Main thread only; the renderer reads it between frames.
class Material {
  public:
    static std::shared_ptr<Material> make() { return std::make_shared<Material>(); }

    std::string name;
    LightingModel lightingModel = LightingModel::blinn;

    // Defaults follow SceneKit's: white diffuse and multiply, roughness 0.5, metalness 0, no emission.
    MaterialProperty diffuse;
    MaterialProperty multiply;
    MaterialProperty roughness;
    MaterialProperty metalness;
    MaterialProperty normal;
    MaterialProperty emission;

    bool doubleSided = false;
    // Surface-level text spliced into the fragment shader, by entry point.
    std::map<ShaderModifierEntryPoint, std::string> shaderModifiers;

    bool operator==(const Material&) const = default;
};

}  // namespace platform
