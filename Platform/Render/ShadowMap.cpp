#include "Platform/Render/ShadowMap.h"

#include <algorithm>
#include <cmath>

#include "Platform/Render/Gl/ProgramLinker.h"
#include "Platform/Render/Gl/Uniforms.h"
#include "Platform/Render/RenderMath.h"
#include "Platform/Render/ShaderLibrary.h"

namespace platform {
namespace {

void makeDepthTarget(gl::Framebuffer& fbo, gl::Texture& texture, int size) {
    if (!texture) texture = gl::Texture::make();
    glBindTexture(GL_TEXTURE_2D, texture.id());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                 nullptr);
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

// Texels of the map under a light-space rectangle, with two texels of margin for the rasteriser's
// rounding; false when it misses the map.
bool texelRect(const LightRect& r, int size, int out[4]) {
    const auto texel = [size](float ndc) { return (ndc * 0.5f + 0.5f) * static_cast<float>(size); };
    out[0] = std::clamp(static_cast<int>(std::floor(texel(r.lo.x))) - 2, 0, size);
    out[1] = std::clamp(static_cast<int>(std::floor(texel(r.lo.y))) - 2, 0, size);
    out[2] = std::clamp(static_cast<int>(std::ceil(texel(r.hi.x))) + 2, 0, size);
    out[3] = std::clamp(static_cast<int>(std::ceil(texel(r.hi.y))) + 2, 0, size);
    return out[2] > out[0] && out[3] > out[1];
}

}  // namespace

Expected<void> ShadowMap::initialize() {
    auto program = gl::linkProgram(depthVertexShader(), depthFragmentShader());
    if (!program) return fail("depth shader: " + program.error().message);
    depthProgram_ = std::move(*program);
    depthMVP_ = glGetUniformLocation(depthProgram_.id(), "u_lightMVP");
    hasCopyImage_ = epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_ARB_copy_image");
    GLint maxSize = 4096;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    maxMapSize_ = std::min(maxSize, 8192);
    return {};
}

void ShadowMap::ensureMap(int size) {
    if (shadowFbo_ && shadowSize_ == size) return;
    makeDepthTarget(shadowFbo_, shadowTexture_, size);
    if (stillFbo_) makeDepthTarget(stillFbo_, stillTexture_, size);
    stillValid_ = false;
    shadowSize_ = size;
}

// A texel-exact copy of a rectangle between two depth maps of the same size. A blit of depth goes
// through a fragment shader on Mesa's software rasteriser; an image copy is a memcpy.
void ShadowMap::copyDepth(const gl::Texture& fromTexture, const gl::Framebuffer& fromFbo,
                          const gl::Texture& toTexture, const gl::Framebuffer& toFbo, int x0, int y0, int x1,
                          int y1) const {
    const GLuint from = fromTexture.id(), to = toTexture.id();
    if (hasCopyImage_) {
        glCopyImageSubData(from, GL_TEXTURE_2D, 0, x0, y0, 0, to, GL_TEXTURE_2D, 0, x0, y0, 0, x1 - x0,
                           y1 - y0, 1);
        return;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fromFbo.id());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, toFbo.id());
    glBlitFramebuffer(x0, y0, x1, y1, x0, y0, x1, y1, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
}

// Draws the casters that touch `area` (everything when it is null) and whose index passes `wanted`.
template <typename Wanted>
void ShadowMap::drawCasters(const LightRect* area, const Float4x4& lightVP, Wanted wanted) {
    for (std::size_t i = 0; i < casterDraws_.size(); ++i) {
        const ShadowCaster& c = drawnCasters_[i];
        if (!wanted(i) || (area && !area->touches(c))) continue;
        gl::setMatrix(depthMVP_, lightVP * c.world);  // where the map has it
        glBindVertexArray(casterDraws_[i].mesh->vao.id());
        glDrawElements(GL_TRIANGLES, casterDraws_[i].mesh->indexCount, GL_UNSIGNED_INT, nullptr);
        ++counts_.draws;
    }
}

std::optional<ShadowPass> ShadowMap::plan(const RenderFrame& frame, const RenderLight& light,
                                          GpuCache& cache) {
    Bounds scene;
    for (const RenderItem& item : frame.items) {
        if (GpuMesh* mesh = cache.mesh(item)) {
            const Bounds b = transformBounds(mesh->bounds, item.world);
            scene.add(b.lo);
            scene.add(b.hi);
        }
    }
    if (scene.empty()) return std::nullopt;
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
    const Float4x4 lightProj = orthographic(-radius, radius, -radius, radius, radius * 0.5f, radius * 3.5f);
    ShadowPass pass;
    pass.lightVP = lightProj * lightView;
    pass.size = std::clamp(light.shadowMapSize > 0 ? light.shadowMapSize : 2048, 64, maxMapSize_);

    Float4x4 bias = Float4x4::scale({0.5f, 0.5f, 0.5f});
    bias.columns[3] = {0.5f, 0.5f, 0.5f, 1};
    pass.matrix = bias * pass.lightVP;
    const float texelWorld = 2 * radius / static_cast<float>(pass.size);
    // The radius is in texels of a 1024 map, so a larger map sharpens edges but keeps the blur.
    pass.radiusUV = std::max(light.shadowRadius, 0.5f) / 1024.0f;
    pass.normalOffset = texelWorld * 1.5f;
    const int taps = light.shadowSampleCount <= 0 ? 4 : std::min(light.shadowSampleCount, 16);
    pass.tapFeature = taps <= 4    ? kShadowTaps4
                      : taps <= 8  ? kShadowTaps8
                      : taps <= 12 ? kShadowTaps12
                                   : kShadowTaps16;

    // What each caster looked like when the map was drawn. When the light and the set of casters are
    // the same, only the texels under casters that moved are redrawn (usually the cable).
    casterStates_.clear();
    casterDraws_.clear();
    for (const RenderItem& item : frame.items) {
        if (!item.castsShadow) continue;
        GpuMesh* mesh = cache.mesh(item);
        if (!mesh) continue;
        ShadowCaster c{item.geometry.get(), item.geometry->version(), item.world, {}, {}};
        const Bounds b = transformBounds(mesh->bounds, pass.lightVP * item.world);
        c.lo = {b.lo.x, b.lo.y};
        c.hi = {b.hi.x, b.hi.y};
        casterStates_.push_back(c);
        casterDraws_.push_back({&item, mesh});
    }
    const bool sameMap = shadowFbo_ && shadowSize_ == pass.size && pass.lightVP == shadowLightVP_;
    pass.plan = planShadowMap(drawnCasters_, casterStates_, sameMap);
    std::swap(drawnCasters_, casterStates_);
    shadowLightVP_ = pass.lightVP;
    return pass;
}

void ShadowMap::execute(const ShadowPass& pass) {
    const ShadowMapPlan& plan = pass.plan;
    const Float4x4& lightVP = pass.lightVP;
    const int size = pass.size;
    if (plan.action != ShadowMapAction::full && stillValid_ && !plan.settled.empty()) {
        // Adding to a depth map needs no clear: the nearer depth wins whatever the order.
        glBindFramebuffer(GL_FRAMEBUFFER, stillFbo_.id());
        glViewport(0, 0, size, size);
        glDepthMask(GL_TRUE);
        glDisable(GL_CULL_FACE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.5f, 3.0f);
        glUseProgram(depthProgram_.id());
        drawCasters(nullptr, lightVP, [&plan](std::size_t i) {
            return std::find(plan.settled.begin(), plan.settled.end(), i) != plan.settled.end();
        });
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    if (plan.action == ShadowMapAction::keep) return;
    ensureMap(size);

    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glPolygonOffset(1.5f, 3.0f);
    glUseProgram(depthProgram_.id());
    if (plan.action == ShadowMapAction::full) {
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_.id());
        glViewport(0, 0, size, size);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_POLYGON_OFFSET_FILL);
        drawCasters(nullptr, lightVP, [](std::size_t) { return true; });
        glDisable(GL_POLYGON_OFFSET_FILL);
        stillValid_ = false;  // the map itself is the still map until something moves
        ++counts_.mapsDrawn;
        return;
    }
    int rect[4];
    if (!texelRect(plan.dirty, size, rect)) return;
    if (!stillValid_) {
        // Nothing had moved since the full draw, so the map is the still map.
        if (!stillFbo_) makeDepthTarget(stillFbo_, stillTexture_, size);
        copyDepth(shadowTexture_, shadowFbo_, stillTexture_, stillFbo_, 0, 0, size, size);
        stillValid_ = true;
    }
    glViewport(0, 0, size, size);
    glEnable(GL_POLYGON_OFFSET_FILL);
    const auto still = [this](std::size_t i) { return !drawnCasters_[i].moving; };
    if (int r[4]; !plan.stillDirty.empty() && texelRect(plan.stillDirty, size, r)) {
        glBindFramebuffer(GL_FRAMEBUFFER, stillFbo_.id());
        glEnable(GL_SCISSOR_TEST);
        glScissor(r[0], r[1], r[2] - r[0], r[3] - r[1]);
        glClear(GL_DEPTH_BUFFER_BIT);
        drawCasters(&plan.stillDirty, lightVP, still);
        glDisable(GL_SCISSOR_TEST);
    }
    // A copy of the still casters under the patch, then the moving casters on top.
    copyDepth(stillTexture_, stillFbo_, shadowTexture_, shadowFbo_, rect[0], rect[1], rect[2], rect[3]);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_.id());
    glEnable(GL_SCISSOR_TEST);
    glScissor(rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]);
    drawCasters(&plan.dirty, lightVP, [this](std::size_t i) { return drawnCasters_[i].moving; });
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_POLYGON_OFFSET_FILL);
    ++counts_.mapsPatched;
}

}  // namespace platform
