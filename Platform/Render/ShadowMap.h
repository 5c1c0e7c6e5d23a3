#pragma once
// The shadow map of the frame's shadow-casting directional light: fits the light's frustum to the
// scene, plans what to redraw with planShadowMap (keep, full, or a patch under the casters that
// moved) and carries the plan out on the map and its still copy. Draws with its own depth program.
// Thread rule: one per renderer, used only on the thread where the renderer's context is current
// (the GlObject rule); plan() and execute() leave the context's framebuffer and program changed.

#include <cstdint>
#include <optional>
#include <vector>

#include "Platform/Core/Error.h"
#include "Platform/Render/GpuCache.h"
#include "Platform/Render/RenderFrame.h"
#include "Platform/Render/ShadowMapPlan.h"

namespace platform {

// What lit draws need of the map, and what execute() carries out.
struct ShadowPass {
    ShadowMapPlan plan;
    Float4x4 lightVP;
    int size = 0;
    Float4x4 matrix;  // world to the map's (u, v, depth)
    float radiusUV = 0, normalOffset = 0;
    std::uint32_t tapFeature = 0;  // one of kShadowTaps*
};

class ShadowMap {
  public:
    struct Counts {
        int draws = 0;        // last executed pass
        int mapsDrawn = 0;    // since start: whole maps drawn
        int mapsPatched = 0;  // since start: maps where only the casters that moved were redrawn
    };

    // Needs a current context; the depth shader's log when it does not build.
    [[nodiscard]] Expected<void> initialize();

    // Plans this frame's map for `light` (one of frame.lights); nothing when the scene is empty.
    // Keeps pointers into `frame` and meshes of `cache` until execute().
    std::optional<ShadowPass> plan(const RenderFrame& frame, const RenderLight& light, GpuCache& cache);
    void execute(const ShadowPass& pass);

    // The depth texture lit draws sample (compare mode on).
    GLuint texture() const { return shadowTexture_.id(); }
    const Counts& counts() const { return counts_; }
    // Starts a frame's draw count at zero.
    void beginFrame() { counts_.draws = 0; }

  private:
    struct CasterDraw {
        const RenderItem* item;
        GpuMesh* mesh;
    };

    void ensureMap(int size);
    void copyDepth(const gl::Texture& fromTexture, const gl::Framebuffer& fromFbo,
                   const gl::Texture& toTexture, const gl::Framebuffer& toFbo, int x0, int y0, int x1,
                   int y1) const;
    template <typename Wanted>
    void drawCasters(const LightRect* area, const Float4x4& lightVP, Wanted wanted);

    gl::Program depthProgram_;
    GLint depthMVP_ = -1;
    bool hasCopyImage_ = false;
    int maxMapSize_ = 4096;  // the driver's largest texture, capped at 8192
    Counts counts_;

    gl::Framebuffer shadowFbo_;
    gl::Texture shadowTexture_;
    int shadowSize_ = 0;
    // The casters that have not moved since the last full draw, kept apart so that a patch under a
    // moving caster is a copy plus the moving casters instead of a redraw of the floor and walls.
    gl::Framebuffer stillFbo_;
    gl::Texture stillTexture_;
    bool stillValid_ = false;
    std::vector<CasterDraw> casterDraws_;
    std::vector<ShadowCaster> drawnCasters_, casterStates_;  // the map shows drawnCasters_
    Float4x4 shadowLightVP_;
};

}  // namespace platform
