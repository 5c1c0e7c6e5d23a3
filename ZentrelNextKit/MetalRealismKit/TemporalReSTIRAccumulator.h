#pragma once
// A GPU compute pass that blends each new frame with a reprojected history of earlier ones, to
// smooth noise and aliasing, and writes per-pixel motion vectors as a by-product. Each pixel's
// world position is reprojected with last frame's view-projection; the history there is clamped to
// the colour range of the current 3 × 3 neighbourhood and mixed with the current colour.
// Thread: the one that owns the device and the command buffer (the render loop).

#include <array>
#include <cstdint>
#include <memory>

#include "Platform/Core/SimdMath.h"
#include "Platform/Gpu/GpuDevice.h"

namespace zentrel {

// The kernel's uniform block: 80 bytes, little-endian, std140.
struct TemporalReSTIRUniforms {
    platform::Float4x4 prevViewProj;  // offset 0, column-major
    std::uint32_t width = 0;          // offset 64
    std::uint32_t height = 0;         // offset 68
    float blendAlpha = 0;             // offset 72
    std::uint32_t resetHistory = 0;   // offset 76; 1 ignores the history this frame

    bool operator==(const TemporalReSTIRUniforms&) const = default;

    static constexpr std::size_t kByteSize = 80;
    std::array<std::uint8_t, kByteSize> bytes() const;
};

class TemporalReSTIRAccumulator {
  public:
    // The GLSL source of the kernel "zt_temporal_restir_accumulate".
    static const char* const kernelSource;

    // None without a device. With one it always exists; `isReady` says whether the kernel built.
    static std::unique_ptr<TemporalReSTIRAccumulator> make(std::shared_ptr<platform::gpu::Device> device);

    bool isReady() const { return pipeline_ != nullptr; }
    // The compiler's log when the kernel did not build.
    const std::string& buildError() const { return buildError_; }
    const std::shared_ptr<platform::gpu::Texture>& motionTexture() const { return motionTex_; }
    bool hasHistory() const { return hasHistory_; }
    void reset() { hasHistory_ = false; }

    // Textures 0 = world positions (xyz; w > 0.5 marks a surface, rgba32Float), 1 = current colour
    // (bgra8Unorm). Encodes the pass and the history copy into `commands` and returns the texture to
    // show: the output, or the current colour unchanged when the pass cannot run.
    std::shared_ptr<platform::gpu::Texture> encodeTemporalAccumulate(
        platform::gpu::CommandBuffer& commands, const std::shared_ptr<platform::gpu::Texture>& gPosTex,
        const std::shared_ptr<platform::gpu::Texture>& currentColorTex,
        const platform::Float4x4& currentViewProj, float blendAlpha);

  private:
    explicit TemporalReSTIRAccumulator(std::shared_ptr<platform::gpu::Device> device);
    void ensureTextures(std::int64_t width, std::int64_t height);

    std::shared_ptr<platform::gpu::Device> device_;
    std::shared_ptr<platform::gpu::ComputePipeline> pipeline_;
    std::shared_ptr<platform::gpu::Texture> historyTex_, outputTex_, motionTex_;
    platform::Float4x4 prevViewProj_;
    bool hasHistory_ = false;
    std::int64_t cachedW_ = 0, cachedH_ = 0;
    std::string buildError_;
};

}  // namespace zentrel
