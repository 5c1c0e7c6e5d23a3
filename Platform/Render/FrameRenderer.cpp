#include "Platform/Render/FrameRenderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <numbers>
#include <optional>
#include <vector>

#include "Platform/Render/FrameLights.h"
#include "Platform/Render/Gl/Uniforms.h"
#include "Platform/Render/GpuCache.h"
#include "Platform/Render/MultisampleTarget.h"
#include "Platform/Render/RenderMath.h"
#include "Platform/Render/ShaderLibrary.h"
#include "Platform/Render/ShadowMap.h"
#include "Platform/Render/StaticBatcher.h"

// The frame's order: gather lights, plan and draw the shadow map, sort the items (merging resting
// ones that share a material), draw them into the multisampled target, resolve. GPU copies live in
// GpuCache, merged ones in StaticBatcher, the shadow map in ShadowMap.

namespace platform {
namespace {

// A property's contents as the shader sees them: a colour (a number fills every channel) or an image.
struct Resolved {
    Color color;
    std::shared_ptr<const Image> image;
};

// An image with pixels to sample; an empty one is drawn as if there were none.
bool drawable(const Image* image) {
    return image && image->width > 0 && image->height > 0;
}

Resolved resolve(const MaterialProperty& p, Color fallback) {
    if (const Color* c = p.color()) return {*c, nullptr};
    if (const float* v = p.number()) return {{*v, *v, *v, 1}, nullptr};
    if (auto image = p.sharedImage(); drawable(image.get())) return {fallback, image};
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

// Meshes without colours carry white ones, so vertex colours need no variant of their own.
std::uint32_t featuresOf(const Material& m, bool shadowedFrame) {
    const auto hasImage = [](const MaterialProperty& p) { return drawable(p.image()); };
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

const std::string kNoModifier;

const std::string& surfaceModifierOf(const Material& m) {
    const auto it = m.shaderModifiers.find(ShaderModifierEntryPoint::surface);
    return it == m.shaderModifiers.end() ? kNoModifier : it->second;
}

// One draw: an item on its own, or resting items merged in world space (world is the identity).
struct DrawEntry {
    const Material* material;
    const Float4x4* world;
    bool twoSided;
    GpuMesh* mesh;
    GpuProgram* program;
    float viewDepth;
};

// An opaque resting item that may be merged with others of its material and face mode.
struct MergeCandidate {
    std::size_t index;
    DrawEntry entry;
};

const Float4x4 kIdentity{};

Float4x4 projectionOf(const RenderCamera& camera, float aspect) {
    const float fov = camera.fieldOfViewDeg * std::numbers::pi_v<float> / 180.0f;
    return perspective(fov, aspect, camera.zNear, camera.zFar);
}

}  // namespace

struct FrameRenderer::Impl {
    bool ready = false;
    bool flat = false;
    int samples = 4;
    int maxSamples = 4;
    int pixelDivisor = 1;
    bool shadowOneTap = false;
    int outputWidth = 0, outputHeight = 0;  // of the last frame drawn
    Stats stats;
    std::uint64_t frameIndex = 0;
    std::uint32_t earlyDepthFeature = 0;

    GpuCache cache;
    bool mergeStatic = true;
    StaticBatcher batcher;
    std::vector<MergeCandidate> candidates;
    std::vector<std::size_t> members;
    ShadowMap shadowMap;
    MultisampleTarget target;
    std::vector<DrawEntry> opaque, transparent;

    // This frame's state for the draws.
    FrameLights lights;
    std::optional<ShadowPass> shadow;
    Float3 cameraPosition;
    Float4x4 view, projection;
    float time = 0;

    int samplesDrawn() const { return std::clamp(samples, 1, maxSamples); }
    void sort(const RenderFrame& frame);
    void merge(const RenderFrame& frame);
    void setFrameUniforms(GpuProgram& p);
    void bindMap(int unit, const MaterialProperty& property, GLint uvLocation);
    void draw(const DrawEntry& e);
    void restoreState(int x, int y, int width, int height);
    void updateStats();
};

void FrameRenderer::Impl::sort(const RenderFrame& frame) {
    // Opaque by depth to save shading, transparent back to front.
    opaque.clear();
    transparent.clear();
    candidates.clear();
    if (mergeStatic) batcher.observe(frame);
    const bool shadowed = shadow.has_value();
    const std::uint32_t tapFeature = !shadowed ? 0u : shadowOneTap ? kShadowOneTap : shadow->tapFeature;
    const std::uint32_t passFeature = samplesDrawn() == 1 ? kSingleSampled : 0u;
    for (std::size_t index = 0; index < frame.items.size(); ++index) {
        const RenderItem& item = frame.items[index];
        GpuMesh* mesh = cache.mesh(item);
        if (!mesh) continue;
        const Material& material = item.material ? *item.material : defaultMaterial();
        const std::string& modifier = flat ? kNoModifier : surfaceModifierOf(material);
        // Early depth writes would survive a discard, so a modifier that may discard tests late.
        const bool mayDiscard = modifier.find("discard") != std::string::npos;
        const bool blended = StaticBatcher::drawnBlended(&material);
        const std::uint32_t features =
            (flat ? kConstantLighting : featuresOf(material, shadowed) | tapFeature) |
            (mayDiscard ? 0u : earlyDepthFeature) | (blended ? kBlendedPass : 0u) | passFeature;
        GpuProgram* program = cache.program(features, lights.counts(), modifier);
        if (!program) continue;
        const Float3 centre = transformPoint(view * item.world, mesh->bounds.centre());
        // Meshes from files come with whatever winding their author used: draw both faces.
        const bool twoSided = material.doubleSided || item.geometry->kind() == GeometryKind::mesh;
        DrawEntry entry{&material, &item.world, twoSided, mesh, program, centre.z};
        if (blended)
            transparent.push_back(entry);
        else if (mergeStatic && batcher.resting(index) && StaticBatcher::modifierAllowsMerging(modifier))
            candidates.push_back({index, entry});
        else
            opaque.push_back(entry);
    }
    merge(frame);
    // Opaque front to back: the rasteriser tests depth before shading, so hidden surfaces drawn
    // late cost almost nothing (on a software rasteriser shading is most of the frame).
    std::sort(opaque.begin(), opaque.end(),
              [](const DrawEntry& a, const DrawEntry& b) { return a.viewDepth > b.viewDepth; });
    // View space looks down -z: the farthest item has the most negative z.
    std::stable_sort(transparent.begin(), transparent.end(),
                     [](const DrawEntry& a, const DrawEntry& b) { return a.viewDepth < b.viewDepth; });
}

void FrameRenderer::Impl::merge(const RenderFrame& frame) {
    // Groups of one material and face mode, in frame order within each group.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const MergeCandidate& a, const MergeCandidate& b) {
                         return std::pair(a.entry.material, a.entry.twoSided) <
                                std::pair(b.entry.material, b.entry.twoSided);
                     });
    for (std::size_t begin = 0; begin < candidates.size();) {
        const DrawEntry& first = candidates[begin].entry;
        std::size_t end = begin + 1;
        while (end < candidates.size() && candidates[end].entry.material == first.material &&
               candidates[end].entry.twoSided == first.twoSided)
            ++end;
        GpuMesh* mesh = nullptr;
        if (end - begin > 1) {
            members.clear();
            for (std::size_t k = begin; k < end; ++k) members.push_back(candidates[k].index);
            mesh = batcher.merged(frame, members, first.material, first.twoSided);
        }
        if (mesh) {
            const Float3 centre = transformPoint(view, mesh->bounds.centre());
            opaque.push_back({first.material, &kIdentity, first.twoSided, mesh, first.program, centre.z});
            stats.mergedItems += static_cast<int>(end - begin);
        } else {
            for (std::size_t k = begin; k < end; ++k) opaque.push_back(candidates[k].entry);
        }
        begin = end;
    }
}

void FrameRenderer::Impl::setFrameUniforms(GpuProgram& p) {
    if (p.frameUniformsSet == frameIndex) return;
    p.frameUniformsSet = frameIndex;
    glUniform3f(p.cameraPosition, cameraPosition.x, cameraPosition.y, cameraPosition.z);
    lights.upload(p);
    if (shadow) {
        gl::setMatrix(p.shadowMatrix, shadow->matrix);
        if (p.shadowRadius >= 0) glUniform1f(p.shadowRadius, shadow->radiusUV);
        if (p.shadowNormalOffset >= 0) glUniform1f(p.shadowNormalOffset, shadow->normalOffset);
    }
    if (p.time >= 0) glUniform1f(p.time, time);
    if (p.uTime >= 0) glUniform1f(p.uTime, time);
}

void FrameRenderer::Impl::bindMap(int unit, const MaterialProperty& property, GLint uvLocation) {
    const std::shared_ptr<const Image> image = property.sharedImage();
    if (!drawable(image.get())) return;
    // Uploading binds the new texture to the active unit: make that this map's own unit, or the
    // upload would replace the map an earlier property had just bound.
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    const GLuint id = cache.texture(image);
    glBindTexture(GL_TEXTURE_2D, id);
    glBindSampler(static_cast<GLuint>(unit), cache.sampler(property, image->interpolate));
    if (uvLocation >= 0)
        glUniformMatrix3fv(uvLocation, 1, GL_FALSE, uvMatrix(property.contentsTransform).data());
}

void FrameRenderer::Impl::draw(const DrawEntry& e) {
    GpuProgram& p = *e.program;
    const Material& m = *e.material;
    const Float4x4& world = *e.world;
    glUseProgram(p.id);
    setFrameUniforms(p);
    const Float4x4 modelView = view * world;
    gl::setMatrix(p.model, world);
    if (p.normal >= 0) gl::setMatrix(p.normal, transpose(inverse(world).value_or(Float4x4{})));
    gl::setMatrix(p.modelView, modelView);
    gl::setMatrix(p.mvp, projection * modelView);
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
    if (e.twoSided)
        glDisable(GL_CULL_FACE);
    else
        glEnable(GL_CULL_FACE);
    glBindVertexArray(e.mesh->vao.id());
    glDrawElements(GL_TRIANGLES, e.mesh->indexCount, GL_UNSIGNED_INT, nullptr);
    ++stats.drawCalls;
}

void FrameRenderer::Impl::restoreState(int x, int y, int width, int height) {
    // Leave the context as a window's interface drawing expects it: no depth test, no program,
    // no sampler objects overriding texture parameters.
    for (GLuint unit = 0; unit <= kShadowMapUnit; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindSampler(unit, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
    glDisable(GL_DEPTH_TEST);
    glViewport(x, y, width, height);
}

void FrameRenderer::Impl::updateStats() {
    const GpuCache::Counts& built = cache.counts();
    const ShadowMap::Counts& shadows = shadowMap.counts();
    stats.shadowDraws = shadows.draws;
    stats.drawCalls += shadows.draws;
    stats.programsBuilt = built.programsBuilt;
    stats.meshesBuilt = built.meshesBuilt;
    stats.texturesBuilt = built.texturesBuilt;
    stats.mergedBuffersBuilt = batcher.buffersBuilt();
    stats.shadowMapsDrawn = shadows.mapsDrawn;
    stats.shadowMapsPatched = shadows.mapsPatched;
}

// [SECTION] Public API

FrameRenderer::FrameRenderer() : impl_(std::make_unique<Impl>()) {}
FrameRenderer::~FrameRenderer() = default;

Expected<void> FrameRenderer::initialize() {
    Impl& d = *impl_;
    if (d.ready) return {};
    if (epoxy_gl_version() < 33) return fail("OpenGL 3.3 or newer is needed");
    if (auto shadows = d.shadowMap.initialize(); !shadows) return shadows;
    if (epoxy_has_gl_extension("GL_ARB_shader_image_load_store")) d.earlyDepthFeature = kEarlyDepthTest;
    GLint maxSamples = 1;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    d.maxSamples = std::max(maxSamples, 1);
    d.ready = true;
    return {};
}

void FrameRenderer::setMergeStatic(bool merge) {
    impl_->mergeStatic = merge;
}

void FrameRenderer::setFlat(bool flat) {
    impl_->flat = flat;
}

void FrameRenderer::setSampleCount(int samples) {
    impl_->samples = std::max(samples, 1);
}
void FrameRenderer::setPixelDivisor(int divisor) {
    impl_->pixelDivisor = std::max(divisor, 1);
}
void FrameRenderer::setShadowOneTap(bool oneTap) {
    impl_->shadowOneTap = oneTap;
}
int FrameRenderer::pixelDivisor() const {
    return impl_->pixelDivisor;
}
int FrameRenderer::sampleCount() const {
    return impl_->samplesDrawn();
}
const FrameRenderer::Stats& FrameRenderer::stats() const {
    return impl_->stats;
}
const std::string& FrameRenderer::lastShaderError() const {
    return impl_->cache.lastShaderError();
}

Float4x4 FrameRenderer::viewProjection(const RenderCamera& camera, float aspect) {
    return projectionOf(camera, aspect) * inverse(camera.world).value_or(Float4x4{});
}

void FrameRenderer::render(const RenderFrame& frame, int width, int height, unsigned targetFramebuffer, int x,
                           int y) {
    Impl& d = *impl_;
    if (!d.ready || width <= 0 || height <= 0) return;
    ++d.frameIndex;
    d.cache.beginFrame(d.frameIndex);
    d.shadowMap.beginFrame();
    d.stats.drawCalls = d.stats.mergedItems = 0;

    d.view = inverse(frame.camera.world).value_or(Float4x4{});
    d.cameraPosition = transformPoint(frame.camera.world, {0, 0, 0});
    d.projection = projectionOf(frame.camera, static_cast<float>(width) / static_cast<float>(height));
    d.time = static_cast<float>(d.frameIndex) / 60.0f;

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    // Lights, then the shadow map of light 0.
    d.lights = FrameLights::gather(frame);
    d.shadow.reset();
    if (d.lights.shadowLight) d.shadow = d.shadowMap.plan(frame, *d.lights.shadowLight, d.cache);
    if (d.shadow) {
        d.shadowMap.execute(*d.shadow);
        glActiveTexture(GL_TEXTURE0 + kShadowMapUnit);
        glBindTexture(GL_TEXTURE_2D, d.shadowMap.texture());
        glBindSampler(kShadowMapUnit, 0);
    }

    d.sort(frame);

    const int drawWidth = (width + d.pixelDivisor - 1) / d.pixelDivisor;
    const int drawHeight = (height + d.pixelDivisor - 1) / d.pixelDivisor;
    d.target.ensure(drawWidth, drawHeight, d.samplesDrawn());
    glBindFramebuffer(GL_FRAMEBUFFER, d.target.framebuffer());
    glViewport(0, 0, drawWidth, drawHeight);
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

    d.target.drawn();
    d.outputWidth = width;
    d.outputHeight = height;
    d.target.present(targetFramebuffer, x, y, width, height);

    d.restoreState(x, y, width, height);
    d.updateStats();
    d.cache.evictUnused();
}

bool FrameRenderer::presentLast(unsigned targetFramebuffer, int x, int y) {
    Impl& d = *impl_;
    if (!d.ready || !d.target) return false;
    d.target.present(targetFramebuffer, x, y, d.outputWidth, d.outputHeight);
    glViewport(x, y, d.outputWidth, d.outputHeight);
    return true;
}

std::vector<float> FrameRenderer::readDepth() const {
    const Impl& d = *impl_;
    if (!d.ready || !d.target) return {};
    return d.target.readDepth();
}

}  // namespace platform
