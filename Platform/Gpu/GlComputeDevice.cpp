// The OpenGL 4.3 compute backend of GpuDevice.h.
//   [X] Compute shaders compiled from GLSL 4.30 source at run time, one program per kernel.
//   [X] Image load/store for shader reads and writes, std140 uniform blocks, glCopyImageSubData blits.
//       On llvmpipe the copy is a row-by-row memcpy (about 0.3 ms for 960 × 680 BGRA, like
//       glBlitFramebuffer, which takes the same path); a copy kernel costs far more, because
//       llvmpipe stores image texels one invocation at a time.
//   [X] Headless through Mesa's surfaceless EGL (llvmpipe offers 4.5 core there), or the current context.
//   [ ] No asynchronous completion: waitUntilCompleted is glFinish.

#include <epoxy/gl.h>

#include <cassert>
#include <regex>

#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Render/EglOffscreenContext.h"

namespace platform::gpu {

namespace {

// The sized format GL stores, followed by the channel order and component type of the bytes
// exchanged with the CPU.
struct GlFormat {
    GLenum internalFormat;
    GLenum format;
    GLenum type;
};

// Storage for bgra8Unorm is GL_RGBA8, and only the transfer order is BGRA: GL swaps channels on
// upload and readback, while shaders see ordinary r, g, b, a. The return after the switch covers
// values cast from outside the enum.
GlFormat glFormat(PixelFormat format) {
    switch (format) {
        case PixelFormat::bgra8Unorm:
            return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
        case PixelFormat::rg16Float:
            return {GL_RG16F, GL_RG, GL_HALF_FLOAT};
        case PixelFormat::rgba32Float:
            return {GL_RGBA32F, GL_RGBA, GL_FLOAT};
        case PixelFormat::depth32Float:
            return {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT};
    }
    return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
}

// The version is major * 10 + minor, so 4.3 reads as 43. It describes the current context, so
// makeHeadless asks only after creating its own.
bool contextHasCompute() {
    return epoxy_gl_version() >= 43;
}

// Room for one setBytes block; uniform blocks are at least 16 KiB everywhere.
constexpr std::size_t kScratchBytes = 4096;

// GL counts the terminating null in the length and reports 0 when there is no log. The string
// therefore gets at least one character, and trailing nulls and newlines are stripped so that the
// text can end an error message.
std::string shaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
    return log;
}

std::string programLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
    return log;
}

// Compiles and links one compute program; fails with the compiler's or linker's log.
Expected<gl::Program> buildProgram(const std::string& source) {
    // The owning handle releases the shader on each return path. While it is attached, GL merely
    // marks it for deletion, so the linked program is unaffected.
    const gl::Shader shader(glCreateShader(GL_COMPUTE_SHADER));
    const char* text = source.c_str();
    glShaderSource(shader.id(), 1, &text, nullptr);
    glCompileShader(shader.id());
    GLint ok = GL_FALSE;
    glGetShaderiv(shader.id(), GL_COMPILE_STATUS, &ok);
    if (!ok) return fail("the kernel source does not compile: " + shaderLog(shader.id()));
    gl::Program program = gl::Program::make();
    glAttachShader(program.id(), shader.id());
    glLinkProgram(program.id());
    glGetProgramiv(program.id(), GL_LINK_STATUS, &ok);
    if (!ok) return fail("the kernel does not link: " + programLog(program.id()));
    return program;
}

// The source with the named kernel run as main; the library's source declares no main of its own.
std::string withEntryPoint(const std::string& source, std::string_view function) {
    // Appended at the end so that the kernel is already declared, a leading #version stays first,
    // and line numbers in the compile log still match the library's source.
    return source + "\nvoid main() { " + std::string(function) + "(); }\n";
}

}  // namespace

// Must agree with the format and type pairs in glFormat, because transfers size their memory from
// it: rg16Float is two 2-byte halves, rgba32Float four 4-byte floats.
std::size_t bytesPerPixel(PixelFormat format) {
    switch (format) {
        case PixelFormat::bgra8Unorm:
            return 4;
        case PixelFormat::rg16Float:
            return 4;
        case PixelFormat::rgba32Float:
            return 16;
        case PixelFormat::depth32Float:
            return 4;
    }
    return 4;
}

// --- Texture, Buffer, ComputePipeline

void Texture::replace(std::span<const std::uint8_t> bytes) {
    // GL receives a pointer without a length, so the span must match exactly: 960 × 680 BGRA is
    // 2,611,200 bytes.
    assert(bytes.size() ==
           static_cast<std::size_t>(width()) * static_cast<std::size_t>(height()) * bytesPerPixel(format()));
    const GlFormat f = glFormat(format());
    glBindTexture(GL_TEXTURE_2D, name_.id());
    // Pixel-store state belongs to the context, which a renderer may share, so both values are set
    // here to describe tightly packed rows.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width(), height(), f.format, f.type, bytes.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

std::vector<std::uint8_t> Texture::readBytes() const {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width()) * static_cast<std::size_t>(height()) *
                                    bytesPerPixel(format()));
    const GlFormat f = glFormat(format());
    // Orders earlier shader image stores before the read below. With client memory as its target,
    // glGetTexImage then returns once the texels have arrived.
    glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    glBindTexture(GL_TEXTURE_2D, name_.id());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, f.format, f.type, bytes.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return bytes;
}

// Overwrites part of the existing storage and never resizes it, so the length given to makeBuffer
// is the limit. The upload is issued at once, not recorded with a command buffer.
void Buffer::replace(std::span<const std::uint8_t> bytes, std::size_t offset) {
    assert(offset + bytes.size() <= length_);
    glBindBuffer(GL_UNIFORM_BUFFER, name_.id());
    glBufferSubData(GL_UNIFORM_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes.size()),
                    bytes.data());
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

// --- Encoders and command buffers

void ComputeCommandEncoder::setPipeline(const std::shared_ptr<ComputePipeline>& pipeline) {
    assert(!ended_ && pipeline);
    pipeline_ = pipeline;
    owner_.commands_.push_back([pipeline] { glUseProgram(pipeline->program_.id()); });
}

void ComputeCommandEncoder::setTexture(const std::shared_ptr<Texture>& texture, std::uint32_t index) {
    assert(!ended_ && texture && texture->format() != PixelFormat::depth32Float);
    owner_.commands_.push_back([texture, index] {
        // Binds mip level 0, the sole level makeTexture allocates, using the texture's storage
        // format.
        glBindImageTexture(index, texture->glName(), 0, GL_FALSE, 0, GL_READ_WRITE,
                           glFormat(texture->format()).internalFormat);
    });
}

// Shares the buffer without copying its contents: a Buffer::replace made after this call but
// before commit changes what the kernel reads.
void ComputeCommandEncoder::setBuffer(const std::shared_ptr<Buffer>& buffer, std::uint32_t index) {
    assert(!ended_ && buffer);
    owner_.commands_.push_back(
        [buffer, index] { glBindBufferBase(GL_UNIFORM_BUFFER, index, buffer->glName()); });
}

void ComputeCommandEncoder::setBytes(std::span<const std::uint8_t> bytes, std::uint32_t index) {
    // The bytes are copied into the command because the caller's span need not outlive this call,
    // while the upload waits for commit.
    assert(!ended_ && bytes.size() <= kScratchBytes);
    // GL orders the upload after every earlier command that reads the buffer.
    owner_.commands_.push_back(
        [scratch = owner_.scratch_, data = std::vector<std::uint8_t>(bytes.begin(), bytes.end()), index] {
            glBindBuffer(GL_UNIFORM_BUFFER, scratch->glName());
            glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(data.size()), data.data());
            glBindBuffer(GL_UNIFORM_BUFFER, 0);
            glBindBufferRange(GL_UNIFORM_BUFFER, index, scratch->glName(), 0,
                              static_cast<GLsizeiptr>(data.size()));
        });
}

// Counts groups, not threads. For 960 × 680 and groups of 16 × 16, rounding up gives 60 × 43
// groups; those cover 688 rows, so the kernel also runs for 8 rows beyond the image. The group
// size is fixed in the shader, so the threads argument serves just as a check.
void ComputeCommandEncoder::dispatchThreadgroups(Size3 groups, Size3 threads) {
    assert(!ended_ && pipeline_ && "set a pipeline before dispatching");
    assert(threads == pipeline_->threadsPerThreadgroup() && "the kernel declares another group size");
    (void)threads;
    owner_.commands_.push_back([groups] {
        glDispatchCompute(groups.width, groups.height, groups.depth);
        // Image stores are not ordered against later reads by themselves; without the barrier, the
        // next dispatch or copy could see old texels.
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
    });
}

// Clears the way for the next encoder or for commit, which both assert that no encoder is open.
// The object itself stays alive in the command buffer, with ended_ set so that further recording
// asserts.
void ComputeCommandEncoder::endEncoding() {
    ended_ = true;
    owner_.encoding_ = false;
}

void BlitCommandEncoder::copy(const std::shared_ptr<Texture>& from, const std::shared_ptr<Texture>& to) {
    // The copy neither scales nor converts, hence the demand for equal sizes and formats.
    assert(!ended_ && from && to && from->width() == to->width() && from->height() == to->height() &&
           from->format() == to->format());
    owner_.commands_.push_back([from, to] {
        glCopyImageSubData(from->glName(), GL_TEXTURE_2D, 0, 0, 0, 0, to->glName(), GL_TEXTURE_2D, 0, 0, 0, 0,
                           from->width(), from->height(), 1);
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
    });
}

void BlitCommandEncoder::endEncoding() {
    ended_ = true;
    owner_.encoding_ = false;
}

// Encoders are held by pointer, so the returned reference stays valid when the vector grows. Plain
// new is used because the constructor is private and open to this class as a friend, which
// make_unique is not.
ComputeCommandEncoder& CommandBuffer::makeComputeEncoder() {
    assert(!encoding_ && status_ == Status::notCommitted && "end the previous encoder first");
    encoding_ = true;
    computeEncoders_.push_back(std::unique_ptr<ComputeCommandEncoder>(new ComputeCommandEncoder(*this)));
    return *computeEncoders_.back();
}

// Shares the encoding_ flag and the command list with compute encoders, so the two kinds cannot
// overlap and their commands run in the order recorded.
BlitCommandEncoder& CommandBuffer::makeBlitEncoder() {
    assert(!encoding_ && status_ == Status::notCommitted && "end the previous encoder first");
    encoding_ = true;
    blitEncoders_.push_back(std::unique_ptr<BlitCommandEncoder>(new BlitCommandEncoder(*this)));
    return *blitEncoders_.back();
}

// The recorded GL calls are made here, so the device's context must be current on this thread at
// this point.
void CommandBuffer::commit() {
    assert(status_ == Status::notCommitted && !encoding_);
    for (const auto& command : commands_) command();
    glUseProgram(0);
    // Drops the commands' shares in textures, buffers and pipelines, so those that nobody else
    // holds are released now rather than with the command buffer.
    commands_.clear();
    // Hands the work to the driver without waiting for it.
    glFlush();
    status_ = Status::committed;
}

void CommandBuffer::waitUntilCompleted() {
    // Does nothing before commit or on a repeated call. The glFinish below waits for all work in
    // the context, including what a renderer issued there.
    if (status_ != Status::committed) return;
    glFinish();
    status_ = Status::completed;
}

// --- Device

std::shared_ptr<Device> Device::makeForCurrentContext() {
    // The context is only borrowed: ownContext_ stays null, and the caller must keep the context
    // alive while the device and its objects are in use.
    if (!contextHasCompute()) return nullptr;
    return std::shared_ptr<Device>(new Device());
}

std::shared_ptr<Device> Device::makeHeadless() {
    auto context = EglOffscreenContext::create();
    if (!context || !contextHasCompute()) return nullptr;  // no device: the reason is not asked for
    std::shared_ptr<Device> device(new Device());
    // The device now keeps the context alive. In the class ownContext_ is declared before
    // scratch_, so the scratch buffer's reference is dropped first, while the context still
    // exists.
    device->ownContext_ = std::move(*context);
    return device;
}

// Defined here because deleting through unique_ptr needs the complete EglOffscreenContext, which
// the header only forward-declares.
Device::~Device() = default;

std::string Device::name() const {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // GL returns null on an error, and a std::string cannot be built from null.
    return renderer ? renderer : "";
}

Expected<std::shared_ptr<Library>> Device::makeLibrary(std::string_view source) {
    auto library = std::shared_ptr<Library>(new Library());
    library->source_ = source;
    // Finds void functions whose parameter list is empty or void: "void zt_blur()" yields zt_blur,
    // while "void blur(int r)" is passed over. This is a text search, so a helper of the same
    // shape is listed as well. The iterators point into source_, which is why the text is stored
    // first.
    static const std::regex kernel(R"(\bvoid\s+([A-Za-z_][A-Za-z0-9_]*)\s*\(\s*(void)?\s*\))");
    for (std::sregex_iterator it(library->source_.begin(), library->source_.end(), kernel), end; it != end;
         ++it)
        library->functionNames_.push_back((*it)[1].str());
    if (library->functionNames_.empty()) return fail("the kernel source declares no kernel function");
    // Compiling with the first kernel as main checks the whole source.
    auto program = buildProgram(withEntryPoint(library->source_, library->functionNames_.front()));
    // The trial program is discarded on return; makeComputePipeline builds one for the kernel it
    // is asked for.
    if (!program) return std::unexpected(program.error());
    return library;
}

Expected<std::shared_ptr<ComputePipeline>> Device::makeComputePipeline(const Library& library,
                                                                       std::string_view function) {
    const auto& names = library.functionNames();
    // Checked first so that an unknown name gets this message instead of a compile error from the
    // generated main.
    if (std::find(names.begin(), names.end(), function) == names.end())
        return fail("the library has no kernel named \"" + std::string(function) + "\"");
    auto program = buildProgram(withEntryPoint(library.source(), function));
    if (!program) return std::unexpected(program.error());
    GLint size[3] = {1, 1, 1};
    // The group size comes from the linked program, not from the source text, so it is the size
    // that dispatches will really use.
    glGetProgramiv(program->id(), GL_COMPUTE_WORK_GROUP_SIZE, size);
    return std::shared_ptr<ComputePipeline>(
        new ComputePipeline(std::string(function), std::move(*program),
                            {static_cast<std::uint32_t>(size[0]), static_cast<std::uint32_t>(size[1]),
                             static_cast<std::uint32_t>(size[2])}));
}

std::shared_ptr<Texture> Device::makeTexture(const TextureDescriptor& d) {
    if (d.width <= 0 || d.height <= 0) return nullptr;
    if (d.format == PixelFormat::depth32Float && (d.usage & shaderWrite)) return nullptr;
    const GlFormat f = glFormat(d.format);
    gl::Texture name = gl::Texture::make();
    glBindTexture(GL_TEXTURE_2D, name.id());
    // Storage is immutable: size and format cannot change later, so the descriptor kept with the
    // texture stays true. The texels are undefined until something writes them.
    glTexStorage2D(GL_TEXTURE_2D, 1, f.internalFormat, d.width, d.height);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return std::shared_ptr<Texture>(new Texture(d, std::move(name)));
}

std::shared_ptr<Buffer> Device::makeBuffer(std::span<const std::uint8_t> bytes) {
    gl::Buffer name = gl::Buffer::make();
    glBindBuffer(GL_UNIFORM_BUFFER, name.id());
    glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(bytes.size()), bytes.data(), GL_DYNAMIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    return std::shared_ptr<Buffer>(new Buffer(bytes.size(), std::move(name)));
}

std::unique_ptr<CommandBuffer> Device::makeCommandBuffer() {
    // Created on first use and shared by the command buffers of this device. The zero-filled
    // vector just sets the size, since setBytes uploads its data before binding that range.
    if (!scratch_) scratch_ = makeBuffer(std::vector<std::uint8_t>(kScratchBytes));
    return std::unique_ptr<CommandBuffer>(new CommandBuffer(scratch_));
}

}  // namespace platform::gpu
