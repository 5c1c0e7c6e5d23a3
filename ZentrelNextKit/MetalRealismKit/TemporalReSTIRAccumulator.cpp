/*
 * Blends each frame's colour with a clamped, reprojected history on the GPU and keeps the state
 * that links one frame to the next. Construction compiles the kernel once; each encode call then
 * sizes the textures, packs the uniforms, records the dispatch and copies the output into the
 * history for the following call. The previous view-projection matrix and the history flag must
 * advance together with that copy, so calls are expected once per frame and in frame order. When
 * the kernel or a needed texture is missing, the input colour is passed straight through.
 */
#include "ZentrelNextKit/MetalRealismKit/TemporalReSTIRAccumulator.h"

#include <bit>

namespace zentrel {

namespace gpu = platform::gpu;

// Image bindings 0 to 4 and uniform block 0 must match the indices bound in
// encodeTemporalAccumulate. A pixel without a surface, or with clip.w at or below 0.05 in the
// previous view, keeps its current colour and zero motion. Clip space points up while image rows
// run down, hence the flipped y: ndc.y = 1 gives v = 0. A prevUV of exactly 1 passes the range
// test, so the texel is clamped: at width 100 it would be column 100 and becomes 99. Motion is
// written even when the history is rejected. The blend floor of 0.08 keeps at least 8% of the
// current colour, so old history fades.
const char* const TemporalReSTIRAccumulator::kernelSource = R"(#version 430
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, rgba32f) readonly uniform image2D gPosTex;
layout(binding = 1, rgba8) readonly uniform image2D currentColorTex;
layout(binding = 2, rgba8) readonly uniform image2D historyTex;
layout(binding = 3, rgba8) writeonly uniform image2D outputTex;
layout(binding = 4, rg16f) writeonly uniform image2D motionTex;

layout(std140, binding = 0) uniform TemporalReSTIRUniforms {
    mat4 prevViewProj;
    uint width;
    uint height;
    float blendAlpha;
    uint resetHistory;
} u;

// The block is read first, where every invocation runs: llvmpipe loads it once per vector of
// invocations there, but lane by lane under divergent control flow (after the early return).
// The 3 × 3 neighbourhood is unrolled with its clamped rows and columns computed once, and the
// centre, already loaded as cur, is not loaded again: min and max over it change nothing.
void zt_temporal_restir_accumulate() {
    mat4 prevViewProj = u.prevViewProj;
    uint width = u.width;
    uint height = u.height;
    float blendAlpha = u.blendAlpha;
    uint resetHistory = u.resetHistory;
    ivec2 gid = ivec2(gl_GlobalInvocationID.xy);
    if (uint(gid.x) >= width || uint(gid.y) >= height) return;
    vec4 cur = imageLoad(currentColorTex, gid);
    vec4 p = imageLoad(gPosTex, gid);
    vec2 curUV = vec2((float(gid.x) + 0.5) / float(width), (float(gid.y) + 0.5) / float(height));
    vec2 motion = vec2(0.0);
    vec3 finalColor = cur.rgb;
    if (p.w > 0.5) {
        vec4 clip = prevViewProj * vec4(p.xyz, 1.0);
        if (clip.w > 0.05) {
            vec2 ndc = clip.xy / clip.w;
            vec2 prevUV = vec2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
            motion = prevUV - curUV;
            vec3 minC = cur.rgb;
            vec3 maxC = cur.rgb;
            ivec2 last = ivec2(int(width) - 1, int(height) - 1);
            int x0 = max(gid.x - 1, 0), x1 = gid.x, x2 = min(gid.x + 1, last.x);
            int y0 = max(gid.y - 1, 0), y1 = gid.y, y2 = min(gid.y + 1, last.y);
            vec3 c;
            c = imageLoad(currentColorTex, ivec2(x0, y0)).rgb; minC = min(minC, c); maxC = max(maxC, c);
            c = imageLoad(currentColorTex, ivec2(x1, y0)).rgb; minC = min(minC, c); maxC = max(maxC, c);
            c = imageLoad(currentColorTex, ivec2(x2, y0)).rgb; minC = min(minC, c); maxC = max(maxC, c);
            c = imageLoad(currentColorTex, ivec2(x0, y1)).rgb; minC = min(minC, c); maxC = max(maxC, c);
            c = imageLoad(currentColorTex, ivec2(x2, y1)).rgb; minC = min(minC, c); maxC = max(maxC, c);
            c = imageLoad(currentColorTex, ivec2(x0, y2)).rgb; minC = min(minC, c); maxC = max(maxC, c);
            c = imageLoad(currentColorTex, ivec2(x1, y2)).rgb; minC = min(minC, c); maxC = max(maxC, c);
            c = imageLoad(currentColorTex, ivec2(x2, y2)).rgb; minC = min(minC, c); maxC = max(maxC, c);
            if (resetHistory == 0u && prevUV.x >= 0.0 && prevUV.x <= 1.0 && prevUV.y >= 0.0 && prevUV.y <= 1.0) {
                ivec2 hp = clamp(ivec2(int(prevUV.x * float(width)), int(prevUV.y * float(height))),
                                 ivec2(0), last);
                vec3 history = clamp(imageLoad(historyTex, hp).rgb, minC - 0.04, maxC + 0.04);
                finalColor = mix(history, cur.rgb, clamp(blendAlpha, 0.08, 1.0));
            }
        }
    }
    imageStore(motionTex, gid, vec4(motion, 0.0, 1.0));
    imageStore(outputTex, gid, vec4(finalColor, 1.0));
}
)";

namespace {

// Writes the low byte first by shifting, so the result is little-endian whatever the host's byte
// order: 1.0f has the bits 0x3F800000 and becomes 00 00 80 3F. The caller must provide four
// writable bytes.
void put32(std::uint8_t* at, std::uint32_t bits) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

}  // namespace

// Packs field by field instead of copying the struct, so the host's padding and alignment do not
// matter. The offsets must follow the kernel's std140 block: column c starts at 16c, so column 3
// fills bytes 48 to 63 and the four scalars follow from 64 without gaps. Reordering the block in
// the shader means changing these offsets too.
std::array<std::uint8_t, TemporalReSTIRUniforms::kByteSize> TemporalReSTIRUniforms::bytes() const {
    std::array<std::uint8_t, kByteSize> out{};
    for (std::size_t c = 0; c < 4; ++c) {
        const platform::Float4& col = prevViewProj.columns[c];
        put32(out.data() + c * 16 + 0, std::bit_cast<std::uint32_t>(col.x));
        put32(out.data() + c * 16 + 4, std::bit_cast<std::uint32_t>(col.y));
        put32(out.data() + c * 16 + 8, std::bit_cast<std::uint32_t>(col.z));
        put32(out.data() + c * 16 + 12, std::bit_cast<std::uint32_t>(col.w));
    }
    put32(out.data() + 64, width);
    put32(out.data() + 68, height);
    put32(out.data() + 72, std::bit_cast<std::uint32_t>(blendAlpha));
    put32(out.data() + 76, resetHistory);
    return out;
}

std::unique_ptr<TemporalReSTIRAccumulator> TemporalReSTIRAccumulator::make(
    std::shared_ptr<gpu::Device> device) {
    if (!device) return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<TemporalReSTIRAccumulator>(new TemporalReSTIRAccumulator(std::move(device)));
}

// A failed build is not fatal: pipeline_ stays null, the message is kept in buildError_, and
// encodeTemporalAccumulate then hands back its input.
TemporalReSTIRAccumulator::TemporalReSTIRAccumulator(std::shared_ptr<gpu::Device> device)
    : device_(std::move(device)) {
    auto library = device_->makeLibrary(kernelSource);
    if (!library) {
        buildError_ = library.error().message;
        return;
    }
    // The entry name must equal the function name inside kernelSource.
    auto pipeline = device_->makeComputePipeline(**library, "zt_temporal_restir_accumulate");
    if (!pipeline) {
        buildError_ = pipeline.error().message;
        return;
    }
    pipeline_ = *pipeline;
}

void TemporalReSTIRAccumulator::ensureTextures(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0) return;
    // Testing historyTex_ as well as the size makes a later call try again when the history
    // texture could not be created.
    if (width == cachedW_ && height == cachedH_ && historyTex_) return;
    cachedW_ = width;
    cachedH_ = height;
    // New textures hold no earlier frame, so the next pass must start from the current colour
    // alone.
    hasHistory_ = false;
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    const std::uint32_t usage = gpu::shaderRead | gpu::shaderWrite;
    historyTex_ = device_->makeTexture({gpu::PixelFormat::bgra8Unorm, w, h, usage});
    outputTex_ = device_->makeTexture({gpu::PixelFormat::bgra8Unorm, w, h, usage});
    motionTex_ = device_->makeTexture({gpu::PixelFormat::rg16Float, w, h, usage});
}

std::shared_ptr<gpu::Texture> TemporalReSTIRAccumulator::encodeTemporalAccumulate(
    gpu::CommandBuffer& commands, const std::shared_ptr<gpu::Texture>& gPosTex,
    const std::shared_ptr<gpu::Texture>& currentColorTex, const platform::Float4x4& currentViewProj,
    float blendAlpha) {
    // The colour texture is dereferenced before the guard below, so it must not be null; a null
    // gPosTex is handled by the fallback.
    ensureTextures(currentColorTex->width(), currentColorTex->height());
    if (!pipeline_ || !historyTex_ || !outputTex_ || !motionTex_ || !gPosTex) {
        // The matrix advances even when nothing is encoded, so the next call still sees the camera
        // of the call just before it.
        prevViewProj_ = currentViewProj;
        return currentColorTex;
    }
    TemporalReSTIRUniforms uniforms;
    uniforms.prevViewProj = prevViewProj_;
    uniforms.width = static_cast<std::uint32_t>(currentColorTex->width());
    uniforms.height = static_cast<std::uint32_t>(currentColorTex->height());
    uniforms.blendAlpha = blendAlpha;
    // On the first frame, after reset() or after a resize, this is 1 and the kernel outputs the
    // current colour.
    uniforms.resetHistory = hasHistory_ ? 0 : 1;
    const auto bytes = uniforms.bytes();

    gpu::ComputeCommandEncoder& compute = commands.makeComputeEncoder();
    compute.setPipeline(pipeline_);
    compute.setTexture(gPosTex, 0);
    compute.setTexture(currentColorTex, 1);
    compute.setTexture(historyTex_, 2);
    compute.setTexture(outputTex_, 3);
    compute.setTexture(motionTex_, 4);
    compute.setBytes(bytes, 0);
    // Rounds up so partial groups at the right and bottom edges are covered: 1920 × 1080 gives 120
    // × 68 groups. Those reach row 1087, and the kernel's early return drops the 8 rows past the
    // image.
    compute.dispatchThreadgroups({(uniforms.width + 15) / 16, (uniforms.height + 15) / 16, 1}, {16, 16, 1});
    compute.endEncoding();

    gpu::BlitCommandEncoder& blit = commands.makeBlitEncoder();
    // Must follow the dispatch, since it saves the blended result for the next frame to read.
    // Keeping two textures means the kernel does not write the image it samples as history.
    blit.copy(outputTex_, historyTex_);
    blit.endEncoding();

    // Changed only after the uniforms have taken the old matrix; doing it earlier would reproject
    // with the current camera and lose the camera's motion. Both fields change at recording time,
    // not when the GPU finishes, so command buffers must execute in the order they were encoded.
    prevViewProj_ = currentViewProj;
    hasHistory_ = true;
    // The texture stays owned by this object, and the next pass at the same size overwrites it.
    return outputTex_;
}

}  // namespace zentrel
