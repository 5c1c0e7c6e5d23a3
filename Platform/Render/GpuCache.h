#pragma once
// The renderer's GPU copies of scene data: vertex and index buffers per geometry (and its
// version), textures per image, samplers per wrap and filter, and linked programs per material
// variant, light counts and surface modifier. One eviction rule covers meshes, textures and
// programs: an entry no frame has used for kEvictAfterFrames drawn frames is freed with its GL
// objects.
// Thread rule: one cache per context, made, used and destroyed on the thread where that context is
// current (the GlObject rule). Pointers it returns stay valid until the next evictUnused() or a
// rebuild of the same key.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/Render/Gl/GlObject.h"
#include "Platform/Render/RenderFrame.h"
#include "Platform/Render/RenderMath.h"
#include "Platform/Render/ShaderLibrary.h"

namespace platform {

// Texture units: material maps use 0-5 (diffuse, multiply, roughness, metalness, normal,
// emission), the shadow map this one.
inline constexpr int kShadowMapUnit = 6;

// Vertex layout of every mesh buffer: position, normal, uv, colour (12 floats).
inline constexpr int kFloatsPerVertex = 12;

struct GpuMesh {
    std::weak_ptr<const Geometry> owner;  // a freed geometry's address may come back for another
    std::uint64_t version = 0;
    gl::VertexArray vao;
    gl::Buffer vbo, ibo;
    GLsizei indexCount = 0;
    Bounds bounds;
    bool hasColors = false;
    std::uint64_t lastUsed = 0;
};

// A linked program and where its uniforms are (-1: the variant does not use it).
struct GpuProgram {
    // Shared with an alias entry when a modifier failed to compile and its material draws without it.
    std::shared_ptr<const gl::Program> program;
    GLuint id = 0;
    std::uint64_t lastUsed = 0;
    std::uint64_t frameUniformsSet = ~0ull;
    GLint model = -1, normal = -1, modelView = -1, mvp = -1, time = -1, uTime = -1;
    GLint diffuse = -1, multiply = -1, emission = -1, roughness = -1, metalness = -1, normalIntensity = -1;
    GLint diffuseUV = -1, multiplyUV = -1, roughnessUV = -1, metalnessUV = -1, normalUV = -1, emissionUV = -1;
    GLint cameraPosition = -1, ambient = -1, directionalToLight = -1, directionalRadiance = -1;
    GLint omniPosition = -1, omniRadiance = -1, omniAttenuation = -1;
    GLint shadowMatrix = -1, shadowRadius = -1, shadowNormalOffset = -1;
};

// A geometry's triangles in the vertex layout, with indices checked against the vertex count (a
// damaged mesh must not read out of bounds); empty when there is nothing to draw.
struct MeshVertices {
    std::vector<float> vertices;
    std::vector<std::uint32_t> indices;
    Bounds bounds;
    bool hasColors = false;
};
MeshVertices meshVertices(const Geometry& geometry);

// Fills a vertex array with buffers of `vertices` (kFloatsPerVertex floats each) and triangle
// indices, in the layout the main and depth shaders read.
void uploadMesh(GpuMesh& mesh, const std::vector<float>& vertices, const std::vector<std::uint32_t>& indices);

class GpuCache {
  public:
    static constexpr std::uint64_t kEvictAfterFrames = 240;

    struct Counts {
        int programsBuilt = 0;
        int meshesBuilt = 0;
        int texturesBuilt = 0;
    };

    // Entries touched from now on count as used in drawn frame `frameIndex`.
    void beginFrame(std::uint64_t frameIndex) { frameIndex_ = frameIndex; }

    // The item's geometry on the GPU; null when it has nothing to draw (empty or damaged).
    GpuMesh* mesh(const RenderItem& item);
    // The image's texture, uploaded on first use; binds it on the active unit when it uploads.
    GLuint texture(const std::shared_ptr<const Image>& image);
    GLuint sampler(const MaterialProperty& property, bool interpolate);
    // The program of a variant; a modifier that fails to compile is dropped (lastShaderError()
    // says why) and the variant without it is returned. Null only when that fails too.
    GpuProgram* program(std::uint32_t features, LightCounts lights, const std::string& modifier);

    // Frees what the rule says; checks every 60 frames.
    void evictUnused();

    const Counts& counts() const { return counts_; }
    const std::string& lastShaderError() const { return shaderError_; }

  private:
    void makeProgramKey(std::uint32_t features, LightCounts lights, const std::string& modifier);

    std::uint64_t frameIndex_ = 0;
    Counts counts_;
    std::string shaderError_;
    std::unordered_map<const void*, GpuMesh> meshes_;
    struct GpuTexture {
        std::weak_ptr<const Image> owner;
        gl::Texture texture;
        std::uint64_t lastUsed = 0;
    };
    std::unordered_map<const void*, GpuTexture> textures_;
    std::unordered_map<std::string, GpuProgram> programs_;
    std::string programKey_;    // reused to avoid allocating per draw
    gl::Sampler samplers_[32];  // by wrapS, wrapT and interpolation; made on first use
};

}  // namespace platform
