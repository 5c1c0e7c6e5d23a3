#pragma once
// GPU compute: a device, libraries compiled from shader source text at run time, compute
// pipelines picked by function name, 2D textures, uniform buffers, and command buffers with
// compute and blit encoders. One backend, OpenGL 4.3 compute (GlComputeDevice.cpp):
//   [X] A device over the GL context current on this thread (the window's or the renderer's), or
//       over a headless EGL context of its own; no device when no 4.3 context can be had.
//   [X] Kernels in GLSL 4.30: a library's source declares `layout(local_size_x = …) in;`, its
//       images with `layout(binding = N, format)` and uniform blocks with `layout(std140, binding
//       = N)`; each kernel is a `void name()` function, and a pipeline runs one of them as main.
//   [X] Textures: BGRA 8-bit normalised (image format rgba8; bytes in B, G, R, A order), two-channel
//       16-bit float (rg16f), four-channel 32-bit float (rgba32f), 32-bit float depth (render
//       target and sampling only: GL cannot bind depth as an image).
//   [X] Commands are recorded and run in order on commit; every dispatch is followed by a full
//       memory barrier, so the next command sees what it wrote.
//   [ ] No indirect dispatch, no argument buffers, no mipmaps, no CPU-shared storage.
// Kernels on llvmpipe: read uniform block members before any early return or branch that lanes
// may take apart; there the driver loads them once per vector of invocations, after it lane by
// lane. Image stores always go lane by lane, so they set a kernel's floor.
// GL objects are held by the renderer's owning handles (Platform/Render/Gl/GlObject.h).
// Threads: a device and everything made from it belong to the thread that made it, where its
// context stays current; nothing here is thread-safe.
//
//   auto device = gpu::Device::makeHeadless();
//   auto library = device->makeLibrary(kSource);           // Expected: the compile log on failure
//   auto pipeline = device->makeComputePipeline(**library, "zt_blur");
//   auto commands = device->makeCommandBuffer();
//   auto& encoder = commands->makeComputeEncoder();
//   encoder.setPipeline(*pipeline); encoder.setTexture(input, 0); encoder.setTexture(output, 1);
//   encoder.dispatchThreadgroups({(w + 15) / 16, (h + 15) / 16, 1}, {16, 16, 1});
//   encoder.endEncoding();
//   commands->commit(); commands->waitUntilCompleted();

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Core/Error.h"
#include "Platform/Render/Gl/GlObject.h"

namespace platform {
class EglOffscreenContext;
}

namespace platform::gpu {

enum class PixelFormat : std::uint8_t { bgra8Unorm, rg16Float, rgba32Float, depth32Float };

// Bytes one texel takes in memory.
std::size_t bytesPerPixel(PixelFormat format);

enum TextureUsage : std::uint32_t {
    shaderRead = 1,
    shaderWrite = 2,
    renderTarget = 4,
};

struct TextureDescriptor {
    PixelFormat format = PixelFormat::bgra8Unorm;
    int width = 0;
    int height = 0;
    std::uint32_t usage = shaderRead;

    bool operator==(const TextureDescriptor&) const = default;
};

struct Size3 {
    std::uint32_t width = 1, height = 1, depth = 1;
    bool operator==(const Size3&) const = default;
};

class Texture {
  public:
    const TextureDescriptor& descriptor() const { return descriptor_; }
    int width() const { return descriptor_.width; }
    int height() const { return descriptor_.height; }
    PixelFormat format() const { return descriptor_.format; }
    // The GL texture name, for a renderer that draws into the texture or samples it.
    std::uint32_t glName() const { return name_.id(); }

    // Replaces every texel from tightly packed rows, the first row first (y = 0).
    void replace(std::span<const std::uint8_t> bytes);
    // Every texel, tightly packed, the first row first. Waits for the GPU.
    std::vector<std::uint8_t> readBytes() const;

  private:
    friend class Device;
    Texture(TextureDescriptor descriptor, gl::Texture name)
        : descriptor_(descriptor), name_(std::move(name)) {}
    TextureDescriptor descriptor_;
    gl::Texture name_;
};

// Uniform data, bound as a uniform block (std140).
class Buffer {
  public:
    std::size_t length() const { return length_; }
    void replace(std::span<const std::uint8_t> bytes, std::size_t offset = 0);
    std::uint32_t glName() const { return name_.id(); }

  private:
    friend class Device;
    Buffer(std::size_t length, gl::Buffer name) : length_(length), name_(std::move(name)) {}
    std::size_t length_ = 0;
    gl::Buffer name_;
};

// Shader source text and the names of the kernels it declares.
class Library {
  public:
    const std::string& source() const { return source_; }
    const std::vector<std::string>& functionNames() const { return functionNames_; }

  private:
    friend class Device;
    std::string source_;
    std::vector<std::string> functionNames_;
};

class ComputePipeline {
  public:
    const std::string& functionName() const { return functionName_; }
    // The threads of one group, as the kernel declares them.
    Size3 threadsPerThreadgroup() const { return groupSize_; }

  private:
    friend class Device;
    friend class ComputeCommandEncoder;
    ComputePipeline(std::string functionName, gl::Program program, Size3 groupSize)
        : functionName_(std::move(functionName)), program_(std::move(program)), groupSize_(groupSize) {}
    std::string functionName_;
    gl::Program program_;
    Size3 groupSize_;
};

class CommandBuffer;

class ComputeCommandEncoder {
  public:
    void setPipeline(const std::shared_ptr<ComputePipeline>& pipeline);
    // Binds the texture to image unit `index` for reading and writing.
    void setTexture(const std::shared_ptr<Texture>& texture, std::uint32_t index);
    // Binds the buffer to uniform block binding `index`.
    void setBuffer(const std::shared_ptr<Buffer>& buffer, std::uint32_t index);
    // Small uniform data copied now and bound to block binding `index` when the commands run;
    // cheaper than a buffer of its own each frame.
    void setBytes(std::span<const std::uint8_t> bytes, std::uint32_t index);
    // `threadsPerThreadgroup` must equal the pipeline's; a mismatch is a programming error.
    void dispatchThreadgroups(Size3 threadgroups, Size3 threadsPerThreadgroup);
    void endEncoding();

  private:
    friend class CommandBuffer;
    explicit ComputeCommandEncoder(CommandBuffer& owner) : owner_(owner) {}
    CommandBuffer& owner_;
    std::shared_ptr<ComputePipeline> pipeline_;
    bool ended_ = false;
};

class BlitCommandEncoder {
  public:
    // Same size and format; a mismatch is a programming error.
    void copy(const std::shared_ptr<Texture>& from, const std::shared_ptr<Texture>& to);
    void endEncoding();

  private:
    friend class CommandBuffer;
    explicit BlitCommandEncoder(CommandBuffer& owner) : owner_(owner) {}
    CommandBuffer& owner_;
    bool ended_ = false;
};

class CommandBuffer {
  public:
    enum class Status : std::uint8_t { notCommitted, committed, completed };

    // One encoder at a time: the previous one must have ended. The encoder lives as long as the buffer.
    ComputeCommandEncoder& makeComputeEncoder();
    BlitCommandEncoder& makeBlitEncoder();

    // Runs the recorded commands in order. Once only.
    void commit();
    // Blocks until the GPU has finished them.
    void waitUntilCompleted();
    Status status() const { return status_; }

  private:
    friend class Device;
    friend class ComputeCommandEncoder;
    friend class BlitCommandEncoder;
    explicit CommandBuffer(std::shared_ptr<Buffer> scratch) : scratch_(std::move(scratch)) {}
    std::shared_ptr<Buffer> scratch_;  // the device's, for setBytes
    std::vector<std::function<void()>> commands_;
    std::vector<std::unique_ptr<ComputeCommandEncoder>> computeEncoders_;
    std::vector<std::unique_ptr<BlitCommandEncoder>> blitEncoders_;
    bool encoding_ = false;
    Status status_ = Status::notCommitted;
};

class Device {
  public:
    // Over the GL context current on this thread, when it is 4.3 or newer; otherwise none.
    static std::shared_ptr<Device> makeForCurrentContext();
    // Over a headless EGL context of its own, made current on this thread; none when no 4.3
    // context can be had.
    static std::shared_ptr<Device> makeHeadless();
    ~Device();

    // "llvmpipe (LLVM 15.0.6, 256 bits)".
    std::string name() const;

    // Checks the source compiles as a whole; fails with the compiler's log.
    [[nodiscard]] Expected<std::shared_ptr<Library>> makeLibrary(std::string_view source);
    // The kernel `functionName` of the library as a pipeline; fails when the library declares no
    // such function, or with the compile or link log.
    [[nodiscard]] Expected<std::shared_ptr<ComputePipeline>> makeComputePipeline(
        const Library& library, std::string_view functionName);
    // None for an empty size or a usage the format cannot have (depth as a shader-writable image).
    std::shared_ptr<Texture> makeTexture(const TextureDescriptor& descriptor);
    std::shared_ptr<Buffer> makeBuffer(std::span<const std::uint8_t> bytes);
    std::unique_ptr<CommandBuffer> makeCommandBuffer();

  private:
    Device() = default;
    std::unique_ptr<EglOffscreenContext> ownContext_;
    std::shared_ptr<Buffer> scratch_;
};

}  // namespace platform::gpu
