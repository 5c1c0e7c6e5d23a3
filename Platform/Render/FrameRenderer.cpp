#include "Platform/Render/FrameRenderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "Platform/Render/Gl/GlObject.h"
#include "Platform/Render/MipChain.h"
#include "Platform/Render/OffscreenTarget.h"
#include "Platform/Render/RenderMath.h"
#include "Platform/Render/ShaderLibrary.h"
#include "Platform/Render/ShadowMapPlan.h"

// Sections: small helpers; cached GPU objects; the renderer's state with its caches (meshes,
// textures, samplers, programs), framebuffers, lights and the shadow map, drawing; the public API.

namespace platform {
namespace {

// [SECTION] Small helpers

constexpr std::uint64_t kEvictAfterFrames = 240;

// Light intensity to shader radiance. A directional light of 1000 facing a white surface head-on
// lights it to exactly white (Lambert's 1/pi cancels the pi); the exposure on top makes the
// intensities scenes are authored with (a few hundred) read as a lit room with HDR off. The
// shaders' filmic shoulder (ShaderLibrary.cpp) keeps this exposure from clipping highlights.
constexpr float kExposure = 3.0f;
constexpr float kRadiancePerIntensity = kExposure * std::numbers::pi_v<float> / 1000.0f;
constexpr float kAmbientPerIntensity = kExposure / 1000.0f;
constexpr int kShadowUnit = 6;

// The same gamma 2 curve as the shaders (ShaderLibrary.cpp).
Float3 toLinear(Float3 c) {
    const auto f = [](float v) { return std::max(v, 0.0f) * std::max(v, 0.0f); };
    return {f(c.x), f(c.y), f(c.z)};
}
Float3 toLinear(Color c) {
    return toLinear(Float3{c.r, c.g, c.b});
}

// A property's contents as the shader sees them: a colour (a number fills every channel) or an image.
struct Resolved {
    Color color;
    std::shared_ptr<const Image> image;
};

Resolved resolve(const MaterialProperty& p, Color fallback) {
    if (const Color* c = p.color()) return {*c, nullptr};
    if (const float* v = p.number()) return {{*v, *v, *v, 1}, nullptr};
    if (auto image = p.sharedImage(); image && image->width > 0 && image->height > 0)
        return {fallback, image};
    return {fallback, nullptr};
}

const Material& defaultMaterial() {
    static const Material material;
    return material;
}

std::array<float, 9> uvMatrix(const Float4x4& m) {
    // The 2D affine part of a texture transform: (u, v, 1) -> (u', v').
    return {m.at(0, 0), m.at(1, 0), 0, m.at(0, 1), m.at(1, 1), 0, m.at(0, 3), m.at(1, 3), 1};
}

struct Bounds {
    Float3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    void add(Float3 p) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    bool empty() const { return lo.x > hi.x; }
    Float3 centre() const { return (lo + hi) * 0.5f; }
};

Bounds transformBounds(const Bounds& b, const Float4x4& m) {
    Bounds out;
    for (int i = 0; i < 8; ++i) {
        out.add(
            transformPoint(m, {i & 1 ? b.hi.x : b.lo.x, i & 2 ? b.hi.y : b.lo.y, i & 4 ? b.hi.z : b.lo.z}));
    }
    return out;
}

gl::Shader compileShader(GLenum type, const std::string& source, std::string* log) {
    gl::Shader shader(glCreateShader(type));
    const char* text = source.c_str();
    glShaderSource(shader.id(), 1, &text, nullptr);
    glCompileShader(shader.id());
    GLint ok = 0;
    glGetShaderiv(shader.id(), GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetShaderiv(shader.id(), GL_INFO_LOG_LENGTH, &length);
        std::string info(static_cast<std::size_t>(std::max(length, 1)), '\0');
        glGetShaderInfoLog(shader.id(), length, nullptr, info.data());
        if (log) *log = info.c_str();
        return {};
    }
    return shader;
}

gl::Program linkProgram(const std::string& vs, const std::string& fs, std::string* log) {
    const gl::Shader v = compileShader(GL_VERTEX_SHADER, vs, log);
    if (!v) return {};
    const gl::Shader f = compileShader(GL_FRAGMENT_SHADER, fs, log);
    if (!f) return {};
    gl::Program program = gl::Program::make();
    glAttachShader(program.id(), v.id());
    glAttachShader(program.id(), f.id());
    glLinkProgram(program.id());
    GLint ok = 0;
    glGetProgramiv(program.id(), GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetProgramiv(program.id(), GL_INFO_LOG_LENGTH, &length);
        std::string info(static_cast<std::size_t>(std::max(length, 1)), '\0');
        glGetProgramInfoLog(program.id(), length, nullptr, info.data());
        if (log) *log = info.c_str();
        return {};
    }
    return program;
}

void setMatrix(GLint location, const Float4x4& m) {
    if (location >= 0) glUniformMatrix4fv(location, 1, GL_FALSE, &m.columns[0].x);
}

// [SECTION] Cached GPU objects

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

struct GpuTexture {
    std::weak_ptr<const Image> owner;
    gl::Texture texture;
    std::uint64_t lastUsed = 0;
};

struct Program {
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

struct CasterDraw {
    const RenderItem* item;
    GpuMesh* mesh;
};

struct DrawEntry {
    const RenderItem* item;
    GpuMesh* mesh;
    Program* program;
    float viewDepth;
};

}  // namespace

// [SECTION] Renderer

struct FrameRenderer::Impl {
    bool ready = false;
    bool flat = false;
    int samples = 4;
    int maxSamples = 4;
    Stats stats;
    std::string shaderError;
    std::uint64_t frameIndex = 0;

    std::unordered_map<const void*, GpuMesh> meshes;
    std::unordered_map<const void*, GpuTexture> textures;
    std::unordered_map<std::string, Program> programs;
    std::string programKey;  // reused to avoid allocating per draw
    std::vector<DrawEntry> opaque, transparent;

    gl::Sampler samplers[32];  // by wrapS, wrapT and interpolation; made on first use
    gl::Program depthProgram;
    GLint depthMVP = -1;

    gl::Framebuffer msaaFbo;
    gl::Renderbuffer msaaColor, msaaDepth;
    int msaaWidth = 0, msaaHeight = 0, msaaSamples = 0;
    OffscreenTarget resolveTarget;  // plain copy for resolves the target cannot take directly

    gl::Framebuffer shadowFbo;
    gl::Texture shadowTexture;
    int shadowSize = 0;
    // The casters that have not moved since the last full draw, kept apart so that a patch under a
    // moving caster is a copy plus the moving casters instead of a redraw of the floor and walls.
    gl::Framebuffer stillFbo;
    gl::Texture stillTexture;
    bool stillValid = false;
    bool hasCopyImage = false;
    std::vector<CasterDraw> casterDraws;

    // Per-frame light state.
    int directionalCount = 0, omniCount = 0;
    float directionalToLight[kMaxDirectionalLights * 3] = {},
                                                     directionalRadiance[kMaxDirectionalLights * 3] = {};
    float omniPosition[kMaxOmniLights * 3] = {}, omniRadiance[kMaxOmniLights * 3] = {};
    float omniAttenuation[kMaxOmniLights * 2] = {};
    std::uint32_t shadowTapFeature = 0;
    std::uint32_t earlyDepthFeature = 0;
    std::vector<ShadowCaster> drawnCasters, casterStates;  // the map shows drawnCasters
    Float4x4 shadowLightVP;
    Float3 ambient;
    bool shadowed = false;
    Float4x4 shadowMatrix;
    float shadowRadiusUV = 0, shadowNormalOffset = 0;
    Float3 cameraPosition;
    Float4x4 view, projection;
    float time = 0;

    void releaseMsaa() {
        msaaFbo.reset();
        msaaColor.reset();
        msaaDepth.reset();
    }

    // [SECTION] Caches

    GpuMesh* meshFor(const RenderItem& item) {
        const Geometry* geometry = item.geometry.get();
        if (!geometry) return nullptr;
        auto it = meshes.find(geometry);
        if (it != meshes.end() && it->second.version == geometry->version() &&
            !it->second.owner.owner_before(item.geometry) && !item.geometry.owner_before(it->second.owner)) {
            it->second.lastUsed = frameIndex;
            return it->second.vao ? &it->second : nullptr;
        }
        if (it != meshes.end()) meshes.erase(it);
        MeshData built;
        const MeshData* data = &geometry->mesh();
        if (geometry->kind() != GeometryKind::mesh) {
            built = geometry->triangles();
            data = &built;
        }
        GpuMesh& mesh = meshes[geometry];
        mesh.owner = item.geometry;
        mesh.version = geometry->version();
        mesh.lastUsed = frameIndex;
        // An empty or damaged mesh stays cached as "nothing to draw" until its version changes.
        if (data->positions.empty() || data->indices.empty()) return nullptr;
        mesh.hasColors = data->colors.size() == data->positions.size();
        const std::size_t n = data->positions.size();
        std::vector<float> vertices;
        vertices.reserve(n * 12);
        for (std::size_t i = 0; i < n; ++i) {
            const Float3 p = data->positions[i];
            const Float3 nm = i < data->normals.size() ? data->normals[i] : Float3{0, 1, 0};
            const Float2 uv = i < data->uvs.size() ? data->uvs[i] : Float2{};
            const Color c = mesh.hasColors ? data->colors[i] : Color::white();
            vertices.insert(vertices.end(),
                            {p.x, p.y, p.z, nm.x, nm.y, nm.z, uv.x, uv.y, c.r, c.g, c.b, c.a});
            mesh.bounds.add(p);
        }
        std::vector<std::uint32_t> indices;
        indices.reserve(data->indices.size());
        for (std::uint32_t index : data->indices) {
            if (index < n) indices.push_back(index);  // a damaged mesh must not read out of bounds
        }
        indices.resize(indices.size() / 3 * 3);
        if (indices.empty()) return nullptr;
        mesh.vao = gl::VertexArray::make();
        glBindVertexArray(mesh.vao.id());
        mesh.vbo = gl::Buffer::make();
        glBindBuffer(GL_ARRAY_BUFFER, mesh.vbo.id());
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
                     vertices.data(), GL_STATIC_DRAW);
        mesh.ibo = gl::Buffer::make();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.ibo.id());
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                     indices.data(), GL_STATIC_DRAW);
        constexpr GLsizei stride = 12 * sizeof(float);
        const GLint sizes[4] = {3, 3, 2, 4};
        std::uintptr_t offset = 0;
        for (GLuint a = 0; a < 4; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribPointer(a, sizes[a], GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(offset));
            offset += static_cast<std::uintptr_t>(sizes[a]) * sizeof(float);
        }
        glBindVertexArray(0);
        mesh.indexCount = static_cast<GLsizei>(indices.size());
        ++stats.meshesBuilt;
        return &mesh;
    }

    GLuint textureFor(const std::shared_ptr<const Image>& image) {
        GpuTexture& texture = textures[image.get()];
        texture.lastUsed = frameIndex;
        if (texture.texture && !texture.owner.owner_before(image) && !image.owner_before(texture.owner))
            return texture.texture.id();
        if (!texture.texture) texture.texture = gl::Texture::make();
        texture.owner = image;
        glBindTexture(GL_TEXTURE_2D, texture.texture.id());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        const GLenum format = image->format == PixelFormat::bgra8 ? GL_BGRA : GL_RGBA;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image->width, image->height, 0, format, GL_UNSIGNED_BYTE,
                     image->pixels.data());
        if (mipChain::isExact(image->width, image->height)) {
            // Levels from the CPU: the driver's mipmap blit may compile a shader on every start.
            int w = image->width, h = image->height;
            std::vector<std::uint8_t> level = mipChain::halve(image->pixels, w, h);
            for (GLint index = 1; w > 1 || h > 1; ++index) {
                w = std::max(w / 2, 1);
                h = std::max(h / 2, 1);
                glTexImage2D(GL_TEXTURE_2D, index, GL_RGBA8, w, h, 0, format, GL_UNSIGNED_BYTE, level.data());
                if (w > 1 || h > 1) level = mipChain::halve(level, w, h);
            }
        } else {
            glGenerateMipmap(GL_TEXTURE_2D);
        }
        ++stats.texturesBuilt;
        return texture.texture.id();
    }

    GLuint samplerFor(const MaterialProperty& p, bool interpolate) {
        const auto code = [](WrapMode w) {
            return w == WrapMode::repeat   ? GL_REPEAT
                   : w == WrapMode::mirror ? GL_MIRRORED_REPEAT
                                           : GL_CLAMP_TO_EDGE;
        };
        const int key = static_cast<int>(p.wrapS) * 8 + static_cast<int>(p.wrapT) * 2 + (interpolate ? 1 : 0);
        gl::Sampler& made = samplers[key];
        if (!made) {
            made = gl::Sampler::make();
            const GLuint sampler = made.id();
            // Bilinear within the nearest mip level: half the texel reads of trilinear, hardly visible.
            glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                                interpolate ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
            glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, interpolate ? GL_LINEAR : GL_NEAREST);
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, code(p.wrapS));
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, code(p.wrapT));
        }
        return made.id();
    }

    // Meshes without colours carry white ones, so vertex colours need no variant of their own.
    static std::uint32_t featuresOf(const Material& m, bool shadowedFrame) {
        const auto hasImage = [](const MaterialProperty& p) {
            const Image* image = p.image();
            return image && image->width > 0 && image->height > 0;
        };
        std::uint32_t f = 0;
        if (hasImage(m.diffuse)) f |= kDiffuseMap;
        if (hasImage(m.emission)) f |= kEmissionMap;
        if (hasImage(m.multiply)) f |= kMultiplyMap;
        if (m.lightingModel == LightingModel::constant) {
            f |= kConstantLighting;
        } else {
            if (hasImage(m.roughness)) f |= kRoughnessMap;
            if (hasImage(m.metalness)) f |= kMetalnessMap;
            if (hasImage(m.normal)) f |= kNormalMap;
            if (shadowedFrame) f |= kShadowed;
        }
        return f;
    }

    static const std::string& surfaceModifierOf(const Material& m) {
        static const std::string none;
        const auto it = m.shaderModifiers.find(ShaderModifierEntryPoint::surface);
        return it == m.shaderModifiers.end() ? none : it->second;
    }

    void makeProgramKey(std::uint32_t features, const std::string& modifier) {
        const std::uint32_t head[3] = {features, static_cast<std::uint32_t>(directionalCount),
                                       static_cast<std::uint32_t>(omniCount)};
        programKey.assign(reinterpret_cast<const char*>(head), sizeof head);
        programKey += modifier;
    }

    Program* programFor(std::uint32_t features, const std::string& modifier) {
        makeProgramKey(features, modifier);
        auto it = programs.find(programKey);
        if (it != programs.end()) {
            it->second.lastUsed = frameIndex;
            return &it->second;
        }
        std::string log;
        const LightCounts counts{directionalCount, omniCount};
        gl::Program linked =
            linkProgram(mainVertexShader(), mainFragmentShader(features, counts, modifier), &log);
        if (!linked && !modifier.empty()) {
            // A modifier that does not compile is dropped, as the material still has to draw.
            shaderError = log;
            Program* plain = programFor(features, std::string{});
            if (!plain) return nullptr;
            makeProgramKey(features, modifier);
            Program alias = *plain;  // shares the plain entry's program
            return &(programs[programKey] = alias);
        }
        if (!linked) {
            shaderError = log;
            return nullptr;
        }
        ++stats.programsBuilt;
        Program p;
        const GLuint id = linked.id();
        p.program = std::make_shared<const gl::Program>(std::move(linked));
        p.id = id;
        p.lastUsed = frameIndex;
        const auto loc = [id](const char* name) { return glGetUniformLocation(id, name); };
        p.model = loc("scn_node.modelTransform");
        p.normal = loc("scn_node.normalTransform");
        p.modelView = loc("scn_node.modelViewTransform");
        p.mvp = loc("scn_node.modelViewProjectionTransform");
        p.time = loc("scn_frame.time");
        p.uTime = loc("u_time");
        p.diffuse = loc("u_diffuse");
        p.multiply = loc("u_multiply");
        p.emission = loc("u_emission");
        p.roughness = loc("u_roughness");
        p.metalness = loc("u_metalness");
        p.normalIntensity = loc("u_normalIntensity");
        p.diffuseUV = loc("u_diffuseUV");
        p.multiplyUV = loc("u_multiplyUV");
        p.roughnessUV = loc("u_roughnessUV");
        p.metalnessUV = loc("u_metalnessUV");
        p.normalUV = loc("u_normalUV");
        p.emissionUV = loc("u_emissionUV");
        p.cameraPosition = loc("u_cameraPosition");
        p.ambient = loc("u_ambient");
        p.directionalToLight = loc("u_directionalToLight");
        p.directionalRadiance = loc("u_directionalRadiance");
        p.omniPosition = loc("u_omniPosition");
        p.omniRadiance = loc("u_omniRadiance");
        p.omniAttenuation = loc("u_omniAttenuation");
        p.shadowMatrix = loc("u_shadowMatrix");
        p.shadowRadius = loc("u_shadowRadius");
        p.shadowNormalOffset = loc("u_shadowNormalOffset");
        glUseProgram(id);
        const char* samplerNames[] = {"u_diffuseMap",   "u_multiplyMap", "u_roughnessMap",
                                      "u_metalnessMap", "u_normalMap",   "u_emissionMap"};
        for (int unit = 0; unit < 6; ++unit) {
            const GLint l = loc(samplerNames[unit]);
            if (l >= 0) glUniform1i(l, unit);
        }
        if (const GLint l = loc("u_shadowMap"); l >= 0) glUniform1i(l, kShadowUnit);
        return &(programs[programKey] = p);
    }

    // [SECTION] Framebuffers

    void ensureMsaa(int width, int height) {
        const int wanted = std::clamp(samples, 1, maxSamples);
        if (msaaFbo && msaaWidth == width && msaaHeight == height && msaaSamples == wanted) return;
        releaseMsaa();
        msaaFbo = gl::Framebuffer::make();
        glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo.id());
        msaaColor = gl::Renderbuffer::make();
        glBindRenderbuffer(GL_RENDERBUFFER, msaaColor.id());
        // One sample means a plain buffer: Mesa rounds a multisampled request of 1 up to 4.
        const auto storage = [&](GLenum format) {
            if (wanted > 1)
                glRenderbufferStorageMultisample(GL_RENDERBUFFER, wanted, format, width, height);
            else
                glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
        };
        storage(GL_RGBA8);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColor.id());
        msaaDepth = gl::Renderbuffer::make();
        glBindRenderbuffer(GL_RENDERBUFFER, msaaDepth.id());
        storage(GL_DEPTH_COMPONENT24);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaaDepth.id());
        msaaWidth = width;
        msaaHeight = height;
        msaaSamples = wanted;
    }

    static void makeDepthTarget(gl::Framebuffer& fbo, gl::Texture& texture, int size) {
        if (!texture) texture = gl::Texture::make();
        glBindTexture(GL_TEXTURE_2D, texture.id());
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_INT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        if (!fbo) fbo = gl::Framebuffer::make();
        glBindFramebuffer(GL_FRAMEBUFFER, fbo.id());
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture.id(), 0);
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    }

    void ensureShadowMap(int size) {
        if (shadowFbo && shadowSize == size) return;
        makeDepthTarget(shadowFbo, shadowTexture, size);
        if (stillFbo) makeDepthTarget(stillFbo, stillTexture, size);
        stillValid = false;
        shadowSize = size;
    }

    // A texel-exact copy of a rectangle between two depth maps of the same size. A blit of depth
    // goes through a fragment shader on Mesa's software rasteriser; an image copy is a memcpy.
    void copyDepth(const gl::Texture& fromTexture, const gl::Framebuffer& fromFbo,
                   const gl::Texture& toTexture, const gl::Framebuffer& toFbo, int x0, int y0, int x1,
                   int y1) const {
        const GLuint from = fromTexture.id(), to = toTexture.id();
        if (hasCopyImage) {
            glCopyImageSubData(from, GL_TEXTURE_2D, 0, x0, y0, 0, to, GL_TEXTURE_2D, 0, x0, y0, 0, x1 - x0,
                               y1 - y0, 1);
            return;
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fromFbo.id());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, toFbo.id());
        glBlitFramebuffer(x0, y0, x1, y1, x0, y0, x1, y1, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    }

    // Texels of the map under a light-space rectangle, with two texels of margin for the
    // rasteriser's rounding; false when it misses the map.
    bool texelRect(const LightRect& r, int size, int out[4]) const {
        const auto texel = [size](float ndc) { return (ndc * 0.5f + 0.5f) * static_cast<float>(size); };
        out[0] = std::clamp(static_cast<int>(std::floor(texel(r.lo.x))) - 2, 0, size);
        out[1] = std::clamp(static_cast<int>(std::floor(texel(r.lo.y))) - 2, 0, size);
        out[2] = std::clamp(static_cast<int>(std::ceil(texel(r.hi.x))) + 2, 0, size);
        out[3] = std::clamp(static_cast<int>(std::ceil(texel(r.hi.y))) + 2, 0, size);
        return out[2] > out[0] && out[3] > out[1];
    }

    // Draws the casters that touch `area` (everything when it is null) and whose index passes `wanted`.
    template <typename Wanted>
    void drawCasters(const LightRect* area, const Float4x4& lightVP, Wanted wanted) {
        for (std::size_t i = 0; i < casterDraws.size(); ++i) {
            const ShadowCaster& c = drawnCasters[i];
            if (!wanted(i) || (area && !area->touches(c))) continue;
            setMatrix(depthMVP, lightVP * c.world);  // where the map has it
            glBindVertexArray(casterDraws[i].mesh->vao.id());
            glDrawElements(GL_TRIANGLES, casterDraws[i].mesh->indexCount, GL_UNSIGNED_INT, nullptr);
            ++stats.drawCalls;
            ++stats.shadowDraws;
        }
    }

    // [SECTION] Lights and the shadow map

    void collectLights(const RenderFrame& frame) {
        directionalCount = omniCount = 0;
        ambient = {};
        shadowed = false;
        shadowTapFeature = 0;
        // The shadow-casting directional light goes first: the shader shadows light 0 only.
        const RenderLight* shadowLight = nullptr;
        for (const RenderLight& l : frame.lights) {
            if (l.type == LightType::directional && l.castsShadow && l.intensity > 0) {
                shadowLight = &l;
                break;
            }
        }
        const auto addDirectional = [&](const RenderLight& l) {
            if (directionalCount >= kMaxDirectionalLights) return;
            const Float3 to = -normalize(l.direction);
            const Float3 r = toLinear(l.color) * (l.intensity * kRadiancePerIntensity);
            float* d = &directionalToLight[directionalCount * 3];
            float* c = &directionalRadiance[directionalCount * 3];
            d[0] = to.x, d[1] = to.y, d[2] = to.z;
            c[0] = r.x, c[1] = r.y, c[2] = r.z;
            ++directionalCount;
        };
        if (shadowLight) addDirectional(*shadowLight);
        for (const RenderLight& l : frame.lights) {
            if (l.intensity == 0) continue;
            switch (l.type) {
                case LightType::directional:
                    if (&l != shadowLight) addDirectional(l);
                    break;
                case LightType::omni:
                    if (omniCount < kMaxOmniLights) {
                        const Float3 r = toLinear(l.color) * (l.intensity * kRadiancePerIntensity);
                        float* p = &omniPosition[omniCount * 3];
                        float* c = &omniRadiance[omniCount * 3];
                        float* a = &omniAttenuation[omniCount * 2];
                        p[0] = l.position.x, p[1] = l.position.y, p[2] = l.position.z;
                        c[0] = r.x, c[1] = r.y, c[2] = r.z;
                        a[0] = l.attenuationStart, a[1] = l.attenuationEnd;
                        ++omniCount;
                    }
                    break;
                case LightType::ambient:
                    ambient += toLinear(l.color) * (l.intensity * kAmbientPerIntensity);
                    break;
            }
        }
        if (shadowLight) renderShadowMap(frame, *shadowLight);
    }

    void renderShadowMap(const RenderFrame& frame, const RenderLight& light) {
        Bounds scene;
        for (const RenderItem& item : frame.items) {
            GpuMesh* mesh = meshFor(item);
            if (mesh) {
                const Bounds b = transformBounds(mesh->bounds, item.world);
                scene.add(b.lo);
                scene.add(b.hi);
            }
        }
        if (scene.empty()) return;
        // On a coarse grid, so a door settling at the scene's edge does not move the light's frustum
        // (which would redraw the whole map every frame).
        constexpr float kGrid = 0.25f;
        scene.lo = {std::floor(scene.lo.x / kGrid) * kGrid, std::floor(scene.lo.y / kGrid) * kGrid,
                    std::floor(scene.lo.z / kGrid) * kGrid};
        scene.hi = {std::ceil(scene.hi.x / kGrid) * kGrid, std::ceil(scene.hi.y / kGrid) * kGrid,
                    std::ceil(scene.hi.z / kGrid) * kGrid};
        const Float3 centre = scene.centre();
        const float radius = std::max(length(scene.hi - scene.lo) / 2, 0.01f);
        const Float3 dir = normalize(light.direction);
        const Float3 up = std::abs(dir.y) > 0.99f ? Float3{0, 0, 1} : Float3{0, 1, 0};
        const Float4x4 lightView = lookAt(centre - dir * (radius * 2), centre, up);
        const Float4x4 lightProj =
            orthographic(-radius, radius, -radius, radius, radius * 0.5f, radius * 3.5f);
        const Float4x4 lightVP = lightProj * lightView;
        GLint maxSize = 4096;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
        const int size =
            std::clamp(light.shadowMapSize > 0 ? light.shadowMapSize : 2048, 64, std::min(maxSize, 8192));

        Float4x4 bias = Float4x4::scale({0.5f, 0.5f, 0.5f});
        bias.columns[3] = {0.5f, 0.5f, 0.5f, 1};
        shadowMatrix = bias * lightVP;
        const float texelWorld = 2 * radius / static_cast<float>(size);
        // The radius is in texels of a 1024 map, so a larger map sharpens edges but keeps the blur.
        shadowRadiusUV = std::max(light.shadowRadius, 0.5f) / 1024.0f;
        shadowNormalOffset = texelWorld * 1.5f;
        shadowed = true;
        const int taps = light.shadowSampleCount <= 0 ? 4 : std::min(light.shadowSampleCount, 16);
        shadowTapFeature = taps <= 4    ? kShadowTaps4
                           : taps <= 8  ? kShadowTaps8
                           : taps <= 12 ? kShadowTaps12
                                        : kShadowTaps16;

        // What each caster looked like when the map was drawn. When the light and the set of casters
        // are the same, only the texels under casters that moved are redrawn (usually the cable).
        casterStates.clear();
        casterDraws.clear();
        for (const RenderItem& item : frame.items) {
            if (!item.castsShadow) continue;
            GpuMesh* mesh = meshFor(item);
            if (!mesh) continue;
            ShadowCaster c{item.geometry.get(), item.geometry->version(), item.world, {}, {}};
            const Bounds b = transformBounds(mesh->bounds, lightVP * item.world);
            c.lo = {b.lo.x, b.lo.y};
            c.hi = {b.hi.x, b.hi.y};
            casterStates.push_back(c);
            casterDraws.push_back({&item, mesh});
        }
        const bool sameMap = shadowFbo && shadowSize == size && lightVP == shadowLightVP;
        const ShadowMapPlan plan = planShadowMap(drawnCasters, casterStates, sameMap);
        std::swap(drawnCasters, casterStates);
        shadowLightVP = lightVP;
        executeShadowPlan(plan, lightVP, size);
    }

    // Carries out a plan of planShadowMap on the map, its still copy and drawnCasters.
    void executeShadowPlan(const ShadowMapPlan& plan, const Float4x4& lightVP, int size) {
        if (plan.action != ShadowMapAction::full && stillValid && !plan.settled.empty()) {
            // Adding to a depth map needs no clear: the nearer depth wins whatever the order.
            glBindFramebuffer(GL_FRAMEBUFFER, stillFbo.id());
            glViewport(0, 0, size, size);
            glDepthMask(GL_TRUE);
            glDisable(GL_CULL_FACE);
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(1.5f, 3.0f);
            glUseProgram(depthProgram.id());
            drawCasters(nullptr, lightVP, [&plan](std::size_t i) {
                return std::find(plan.settled.begin(), plan.settled.end(), i) != plan.settled.end();
            });
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
        if (plan.action == ShadowMapAction::keep) return;
        ensureShadowMap(size);

        glDepthMask(GL_TRUE);
        glDisable(GL_CULL_FACE);
        glPolygonOffset(1.5f, 3.0f);
        glUseProgram(depthProgram.id());
        if (plan.action == ShadowMapAction::full) {
            glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo.id());
            glViewport(0, 0, size, size);
            glClear(GL_DEPTH_BUFFER_BIT);
            glEnable(GL_POLYGON_OFFSET_FILL);
            drawCasters(nullptr, lightVP, [](std::size_t) { return true; });
            glDisable(GL_POLYGON_OFFSET_FILL);
            stillValid = false;  // the map itself is the still map until something moves
            ++stats.shadowMapsDrawn;
            return;
        }
        int rect[4];
        if (!texelRect(plan.dirty, size, rect)) return;
        if (!stillValid) {
            // Nothing had moved since the full draw, so the map is the still map.
            if (!stillFbo) makeDepthTarget(stillFbo, stillTexture, size);
            copyDepth(shadowTexture, shadowFbo, stillTexture, stillFbo, 0, 0, size, size);
            stillValid = true;
        }
        glViewport(0, 0, size, size);
        glEnable(GL_POLYGON_OFFSET_FILL);
        const auto still = [this](std::size_t i) { return !drawnCasters[i].moving; };
        if (int r[4]; !plan.stillDirty.empty() && texelRect(plan.stillDirty, size, r)) {
            glBindFramebuffer(GL_FRAMEBUFFER, stillFbo.id());
            glEnable(GL_SCISSOR_TEST);
            glScissor(r[0], r[1], r[2] - r[0], r[3] - r[1]);
            glClear(GL_DEPTH_BUFFER_BIT);
            drawCasters(&plan.stillDirty, lightVP, still);
            glDisable(GL_SCISSOR_TEST);
        }
        // A copy of the still casters under the patch, then the moving casters on top.
        copyDepth(stillTexture, stillFbo, shadowTexture, shadowFbo, rect[0], rect[1], rect[2], rect[3]);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo.id());
        glEnable(GL_SCISSOR_TEST);
        glScissor(rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]);
        drawCasters(&plan.dirty, lightVP, [this](std::size_t i) { return drawnCasters[i].moving; });
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_POLYGON_OFFSET_FILL);
        ++stats.shadowMapsPatched;
    }

    // [SECTION] Drawing

    void setFrameUniforms(Program& p) {
        if (p.frameUniformsSet == frameIndex) return;
        p.frameUniformsSet = frameIndex;
        glUniform3f(p.cameraPosition, cameraPosition.x, cameraPosition.y, cameraPosition.z);
        glUniform3f(p.ambient, ambient.x, ambient.y, ambient.z);
        if (directionalCount && p.directionalToLight >= 0) {
            glUniform3fv(p.directionalToLight, directionalCount, directionalToLight);
            glUniform3fv(p.directionalRadiance, directionalCount, directionalRadiance);
        }
        if (omniCount && p.omniPosition >= 0) {
            glUniform3fv(p.omniPosition, omniCount, omniPosition);
            glUniform3fv(p.omniRadiance, omniCount, omniRadiance);
            glUniform2fv(p.omniAttenuation, omniCount, omniAttenuation);
        }
        setMatrix(p.shadowMatrix, shadowMatrix);
        if (p.shadowRadius >= 0) glUniform1f(p.shadowRadius, shadowRadiusUV);
        if (p.shadowNormalOffset >= 0) glUniform1f(p.shadowNormalOffset, shadowNormalOffset);
        if (p.time >= 0) glUniform1f(p.time, time);
        if (p.uTime >= 0) glUniform1f(p.uTime, time);
    }

    void bindMap(int unit, const MaterialProperty& property, GLint uvLocation) {
        const std::shared_ptr<const Image> image = property.sharedImage();
        if (!image || image->width <= 0 || image->height <= 0) return;
        // Uploading binds the new texture to the active unit: make that this map's own unit, or the
        // upload would replace the map an earlier property had just bound.
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        const GLuint id = textureFor(image);
        glBindTexture(GL_TEXTURE_2D, id);
        glBindSampler(static_cast<GLuint>(unit), samplerFor(property, image->interpolate));
        if (uvLocation >= 0)
            glUniformMatrix3fv(uvLocation, 1, GL_FALSE, uvMatrix(property.contentsTransform).data());
    }

    void draw(const DrawEntry& e) {
        Program& p = *e.program;
        const RenderItem& item = *e.item;
        const Material& m = item.material ? *item.material : defaultMaterial();
        glUseProgram(p.id);
        setFrameUniforms(p);
        const Float4x4 modelView = view * item.world;
        setMatrix(p.model, item.world);
        if (p.normal >= 0) setMatrix(p.normal, transpose(inverse(item.world).value_or(Float4x4{})));
        setMatrix(p.modelView, modelView);
        setMatrix(p.mvp, projection * modelView);
        const Resolved diffuse = resolve(m.diffuse, Color::white());
        const Float3 d = toLinear(diffuse.color);
        glUniform4f(p.diffuse, d.x, d.y, d.z, diffuse.color.a);
        const Float3 multiply = toLinear(resolve(m.multiply, Color::white()).color);
        glUniform4f(p.multiply, multiply.x, multiply.y, multiply.z, 1);
        // An emission image is scaled by the intensity alone; a colour by both.
        const Resolved emission = resolve(m.emission, m.emission.image() ? Color::white() : Color::black());
        const Float3 e3 = toLinear(emission.color) * m.emission.intensity;
        glUniform3f(p.emission, e3.x, e3.y, e3.z);
        if (p.roughness >= 0) glUniform1f(p.roughness, resolve(m.roughness, {0.5f, 0.5f, 0.5f, 1}).color.r);
        if (p.metalness >= 0) glUniform1f(p.metalness, resolve(m.metalness, {0, 0, 0, 1}).color.r);
        if (p.normalIntensity >= 0) glUniform1f(p.normalIntensity, m.normal.intensity);
        bindMap(0, m.diffuse, p.diffuseUV);
        bindMap(1, m.multiply, p.multiplyUV);
        bindMap(2, m.roughness, p.roughnessUV);
        bindMap(3, m.metalness, p.metalnessUV);
        bindMap(4, m.normal, p.normalUV);
        bindMap(5, m.emission, p.emissionUV);
        // Meshes from files come with whatever winding their author used: draw both faces.
        const bool twoSided = m.doubleSided || (item.geometry && item.geometry->kind() == GeometryKind::mesh);
        if (twoSided)
            glDisable(GL_CULL_FACE);
        else
            glEnable(GL_CULL_FACE);
        glBindVertexArray(e.mesh->vao.id());
        glDrawElements(GL_TRIANGLES, e.mesh->indexCount, GL_UNSIGNED_INT, nullptr);
        ++stats.drawCalls;
    }

    bool resolved = false;  // resolveTarget holds the last frame drawn
    void present(unsigned targetFramebuffer, int x, int y);
    void restoreState(int x, int y, int width, int height);

    // The one eviction rule of every GPU cache (meshes, textures, programs): an entry no frame has
    // used for kEvictAfterFrames drawn frames is freed, its GL objects with it.
    void evictUnused() {
        if (frameIndex % 60 != 0) return;
        const auto evict = [this](auto& cache) {
            std::erase_if(cache, [this](const auto& entry) {
                return frameIndex - entry.second.lastUsed > kEvictAfterFrames;
            });
        };
        evict(meshes);
        evict(textures);
        evict(programs);
    }
};

// [SECTION] Public API

FrameRenderer::FrameRenderer() : impl_(std::make_unique<Impl>()) {}
FrameRenderer::~FrameRenderer() = default;

Expected<void> FrameRenderer::initialize() {
    Impl& d = *impl_;
    if (d.ready) return {};
    if (epoxy_gl_version() < 33) return fail("OpenGL 3.3 or newer is needed");
    std::string log;
    d.depthProgram = linkProgram(depthVertexShader(), depthFragmentShader(), &log);
    if (!d.depthProgram) return fail("depth shader: " + log);
    d.depthMVP = glGetUniformLocation(d.depthProgram.id(), "u_lightMVP");
    if (epoxy_has_gl_extension("GL_ARB_shader_image_load_store")) d.earlyDepthFeature = kEarlyDepthTest;
    d.hasCopyImage = epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_ARB_copy_image");
    GLint maxSamples = 1;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    d.maxSamples = std::max(maxSamples, 1);
    d.ready = true;
    return {};
}

void FrameRenderer::setFlat(bool flat) {
    impl_->flat = flat;
}

void FrameRenderer::setSampleCount(int samples) {
    impl_->samples = std::max(samples, 1);
}
int FrameRenderer::sampleCount() const {
    return std::clamp(impl_->samples, 1, impl_->maxSamples);
}
const FrameRenderer::Stats& FrameRenderer::stats() const {
    return impl_->stats;
}
const std::string& FrameRenderer::lastShaderError() const {
    return impl_->shaderError;
}

Float4x4 FrameRenderer::viewProjection(const RenderCamera& camera, float aspect) {
    const Float4x4 view = inverse(camera.world).value_or(Float4x4{});
    const float fov = camera.fieldOfViewDeg * std::numbers::pi_v<float> / 180.0f;
    return perspective(fov, aspect, camera.zNear, camera.zFar) * view;
}

void FrameRenderer::render(const RenderFrame& frame, int width, int height, unsigned targetFramebuffer, int x,
                           int y) {
    Impl& d = *impl_;
    if (!d.ready || width <= 0 || height <= 0) return;
    ++d.frameIndex;
    d.stats.drawCalls = d.stats.shadowDraws = 0;

    d.view = inverse(frame.camera.world).value_or(Float4x4{});
    d.cameraPosition = transformPoint(frame.camera.world, {0, 0, 0});
    const float fov = frame.camera.fieldOfViewDeg * std::numbers::pi_v<float> / 180.0f;
    d.projection = perspective(fov, static_cast<float>(width) / static_cast<float>(height),
                               frame.camera.zNear, frame.camera.zFar);
    d.time = static_cast<float>(d.frameIndex) / 60.0f;

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    d.collectLights(frame);
    if (d.shadowed) {
        glActiveTexture(GL_TEXTURE0 + kShadowUnit);
        glBindTexture(GL_TEXTURE_2D, d.shadowTexture.id());
        glBindSampler(kShadowUnit, 0);
    }

    // Sort: opaque by program to save state changes, transparent back to front.
    const std::uint32_t passFeature = std::clamp(d.samples, 1, d.maxSamples) == 1 ? kSingleSampled : 0u;
    d.opaque.clear();
    d.transparent.clear();
    for (const RenderItem& item : frame.items) {
        GpuMesh* mesh = d.meshFor(item);
        if (!mesh) continue;
        const Material& material = item.material ? *item.material : defaultMaterial();
        static const std::string noModifier;
        const std::string& modifier = d.flat ? noModifier : Impl::surfaceModifierOf(material);
        // Early depth writes would survive a discard, so a modifier that may discard tests late.
        const bool mayDiscard = modifier.find("discard") != std::string::npos;
        // Images carry their own alpha but are drawn opaque: sorting per texel is not possible anyway.
        const Color* diffuseColor = material.diffuse.color();
        const bool blended = diffuseColor && diffuseColor->a < 0.999f;
        const std::uint32_t features =
            (d.flat ? kConstantLighting : Impl::featuresOf(material, d.shadowed) | d.shadowTapFeature) |
            (mayDiscard ? 0u : d.earlyDepthFeature) | (blended ? kBlendedPass : 0u) | passFeature;
        Program* program = d.programFor(features, modifier);
        if (!program) continue;
        const Float3 centre = transformPoint(d.view * item.world, mesh->bounds.centre());
        DrawEntry entry{&item, mesh, program, centre.z};
        (blended ? d.transparent : d.opaque).push_back(entry);
    }
    // Opaque front to back: the rasteriser tests depth before shading, so hidden surfaces drawn
    // late cost almost nothing (on a software rasteriser shading is most of the frame).
    std::sort(d.opaque.begin(), d.opaque.end(),
              [](const DrawEntry& a, const DrawEntry& b) { return a.viewDepth > b.viewDepth; });
    // View space looks down -z: the farthest item has the most negative z.
    std::stable_sort(d.transparent.begin(), d.transparent.end(),
                     [](const DrawEntry& a, const DrawEntry& b) { return a.viewDepth < b.viewDepth; });

    d.ensureMsaa(width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, d.msaaFbo.id());
    glViewport(0, 0, width, height);
    glDepthMask(GL_TRUE);
    glClearColor(frame.background.r, frame.background.g, frame.background.b, frame.background.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    for (const DrawEntry& e : d.opaque) d.draw(e);
    if (!d.transparent.empty()) {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        for (const DrawEntry& e : d.transparent) d.draw(e);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    glBindVertexArray(0);
    glDisable(GL_CULL_FACE);

    d.resolved = false;
    d.present(targetFramebuffer, x, y);

    d.restoreState(x, y, width, height);
    d.evictUnused();
}

bool FrameRenderer::presentLast(unsigned targetFramebuffer, int x, int y) {
    Impl& d = *impl_;
    if (!d.ready || !d.msaaFbo) return false;
    d.present(targetFramebuffer, x, y);
    glViewport(x, y, d.msaaWidth, d.msaaHeight);
    return true;
}

std::vector<float> FrameRenderer::readDepth() const {
    const Impl& d = *impl_;
    if (!d.ready || !d.msaaFbo) return {};
    const int width = d.msaaWidth, height = d.msaaHeight;
    // A multisampled depth buffer cannot be read: resolve it into a plain one first.
    gl::Framebuffer fbo = gl::Framebuffer::make();
    gl::Renderbuffer depth = gl::Renderbuffer::make();
    glBindRenderbuffer(GL_RENDERBUFFER, depth.id());
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo.id());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth.id());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.msaaFbo.id());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo.id());
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    std::vector<float> values(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo.id());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, values.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return values;
}

void FrameRenderer::Impl::present(unsigned targetFramebuffer, int x, int y) {
    const int width = msaaWidth, height = msaaHeight;
    // A multisample resolve must keep its rectangle and (by some drivers' reading) its format: into
    // a window's framebuffer or at an offset, resolve into a plain buffer of our own first. That
    // buffer then holds the frame, so showing it again is a plain copy.
    GLuint source = msaaFbo.id();
    if (msaaSamples > 1 && (resolved || targetFramebuffer == 0 || x != 0 || y != 0)) {
        if (!resolved) {
            const GLuint resolveFbo = resolveTarget.framebuffer(width, height);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo.id());
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo);
            glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            resolved = true;
        }
        source = resolveTarget.framebuffer(width, height);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, targetFramebuffer);
    glBlitFramebuffer(0, 0, width, height, x, y, x + width, y + height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer);
}

void FrameRenderer::Impl::restoreState(int x, int y, int width, int height) {
    // Leave the context as a window's interface drawing expects it: no depth test, no program,
    // no sampler objects overriding texture parameters.
    for (GLuint unit = 0; unit <= kShadowUnit; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindSampler(unit, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
    glDisable(GL_DEPTH_TEST);
    glViewport(x, y, width, height);
}

}  // namespace platform
