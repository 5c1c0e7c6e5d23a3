#pragma once
// Owning handles of OpenGL objects: buffers, vertex arrays, textures, samplers, renderbuffers,
// framebuffers, shaders and programs. Each frees its object when destroyed or reset, moves but never
// copies, and holds 0 when empty (default made, moved from, or reset).
// Thread rule: made, used and destroyed on the thread where its context is current, while that
// context (or one sharing its objects) is alive; a handle outliving its context must be released
// with release() instead.

#include <epoxy/gl.h>

#include <utility>

namespace platform::gl {

template <class Kind>
class Object {
  public:
    Object() = default;
    // Takes ownership of an existing object name (0 makes an empty handle).
    explicit Object(GLuint adopted) : id_(adopted) {}
    // A new object of this kind.
    [[nodiscard]] static Object make() { return Object(Kind::create()); }

    ~Object() { reset(); }
    Object(Object&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
    Object& operator=(Object&& other) noexcept {
        if (this != &other) {
            reset();
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    GLuint id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }
    // Frees the object now.
    void reset() {
        if (id_) Kind::destroy(id_);
        id_ = 0;
    }
    // Gives up ownership without freeing (for a context already gone).
    [[nodiscard]] GLuint release() { return std::exchange(id_, 0); }

  private:
    GLuint id_ = 0;
};

struct BufferKind {
    static GLuint create() {
        GLuint id = 0;
        glGenBuffers(1, &id);
        return id;
    }
    static void destroy(GLuint id) { glDeleteBuffers(1, &id); }
};
struct VertexArrayKind {
    static GLuint create() {
        GLuint id = 0;
        glGenVertexArrays(1, &id);
        return id;
    }
    static void destroy(GLuint id) { glDeleteVertexArrays(1, &id); }
};
struct TextureKind {
    static GLuint create() {
        GLuint id = 0;
        glGenTextures(1, &id);
        return id;
    }
    static void destroy(GLuint id) { glDeleteTextures(1, &id); }
};
struct SamplerKind {
    static GLuint create() {
        GLuint id = 0;
        glGenSamplers(1, &id);
        return id;
    }
    static void destroy(GLuint id) { glDeleteSamplers(1, &id); }
};
struct RenderbufferKind {
    static GLuint create() {
        GLuint id = 0;
        glGenRenderbuffers(1, &id);
        return id;
    }
    static void destroy(GLuint id) { glDeleteRenderbuffers(1, &id); }
};
struct FramebufferKind {
    static GLuint create() {
        GLuint id = 0;
        glGenFramebuffers(1, &id);
        return id;
    }
    static void destroy(GLuint id) { glDeleteFramebuffers(1, &id); }
};
struct ProgramKind {
    static GLuint create() { return glCreateProgram(); }
    static void destroy(GLuint id) { glDeleteProgram(id); }
};
struct ShaderKind {
    // Shaders need their stage: made with Shader(glCreateShader(stage)).
    static void destroy(GLuint id) { glDeleteShader(id); }
};

using Buffer = Object<BufferKind>;
using VertexArray = Object<VertexArrayKind>;
using Texture = Object<TextureKind>;
using Sampler = Object<SamplerKind>;
using Renderbuffer = Object<RenderbufferKind>;
using Framebuffer = Object<FramebufferKind>;
using Program = Object<ProgramKind>;
using Shader = Object<ShaderKind>;

}  // namespace platform::gl
