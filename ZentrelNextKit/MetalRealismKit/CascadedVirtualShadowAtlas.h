#pragma once
// Sun shadows in two cascades sharing one 2048 × 1024 depth atlas (two 1024 × 1024 halves side by
// side): `updateCascades` fits the cascades to the camera and keeps the uniform block the shadow
// shaders read. Drawing into the atlas is the caller's. Thread: the one that owns the device.

#include <memory>

#include "Platform/Gpu/GpuDevice.h"
#include "ZentrelNextKit/MetalRealismKit/CascadedVSMUniforms.h"

namespace zentrel {

class CascadedVirtualShadowAtlas {
  public:
    static constexpr std::int64_t atlasWidth = 2048;
    static constexpr std::int64_t atlasHeight = 1024;

    // None without a device.
    static std::unique_ptr<CascadedVirtualShadowAtlas> make(std::shared_ptr<platform::gpu::Device> device);

    // 32-bit float depth, one level, render target and shader read; none if the device refused it.
    const std::shared_ptr<platform::gpu::Texture>& atlasTexture() const { return atlasTexture_; }
    const CascadedVSMUniforms& lastUniforms() const { return lastUniforms_; }

    const CascadedVSMUniforms& updateCascades(platform::Float3 sunDir, platform::Float3 cameraPos,
                                              platform::Float3 cameraForward);

  private:
    explicit CascadedVirtualShadowAtlas(std::shared_ptr<platform::gpu::Device> device);
    std::shared_ptr<platform::gpu::Device> device_;
    std::shared_ptr<platform::gpu::Texture> atlasTexture_;
    CascadedVSMUniforms lastUniforms_;
};

}  // namespace zentrel
