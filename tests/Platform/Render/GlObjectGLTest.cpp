// The owning GL handles free what they hold exactly once: when destroyed, reset or assigned over,
// and never after a move has handed the object on.

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

#include "Platform/Render/EglOffscreenContext.h"
#include "Platform/Render/Gl/GlObject.h"

namespace platform {
namespace {

static_assert(!std::is_copy_constructible_v<gl::Texture> && !std::is_copy_assignable_v<gl::Texture>);
static_assert(std::is_nothrow_move_constructible_v<gl::Framebuffer>);

// A name exists as an object once it has been bound, so each check binds first.
template <class Handle>
void exerciseHandle(const char* kind, void (*bind)(GLuint), GLboolean (*isObject)(GLuint)) {
    SCOPED_TRACE(kind);
    GLuint name = 0;
    {
        Handle a = Handle::make();
        ASSERT_TRUE(a);
        name = a.id();
        bind(name);
        EXPECT_TRUE(isObject(name));
        Handle b = std::move(a);
        EXPECT_FALSE(a) << "a moved-from handle is empty";
        EXPECT_EQ(b.id(), name);
        Handle c;
        c = std::move(b);
        EXPECT_TRUE(isObject(name)) << "moving frees nothing";
    }
    EXPECT_FALSE(isObject(name)) << "freed when its last owner went";

    Handle d = Handle::make();
    const GLuint first = d.id();
    bind(first);
    d = Handle::make();  // assigning over frees the old object
    EXPECT_FALSE(isObject(first));
    d.reset();
    EXPECT_FALSE(d);
}

TEST(GlObjectGLTest, EveryKindFreesItsObjectOnceAndMovesWithoutFreeing) {
    auto made = EglOffscreenContext::create();
    ASSERT_TRUE(made) << made.error().message;
    exerciseHandle<gl::Texture>(
        "texture", [](GLuint id) { glBindTexture(GL_TEXTURE_2D, id); },
        [](GLuint id) { return glIsTexture(id); });
    exerciseHandle<gl::Buffer>(
        "buffer", [](GLuint id) { glBindBuffer(GL_ARRAY_BUFFER, id); },
        [](GLuint id) { return glIsBuffer(id); });
    exerciseHandle<gl::VertexArray>(
        "vertex array", [](GLuint id) { glBindVertexArray(id); },
        [](GLuint id) { return glIsVertexArray(id); });
    exerciseHandle<gl::Framebuffer>(
        "framebuffer", [](GLuint id) { glBindFramebuffer(GL_FRAMEBUFFER, id); },
        [](GLuint id) { return glIsFramebuffer(id); });
    exerciseHandle<gl::Renderbuffer>(
        "renderbuffer", [](GLuint id) { glBindRenderbuffer(GL_RENDERBUFFER, id); },
        [](GLuint id) { return glIsRenderbuffer(id); });
    exerciseHandle<gl::Sampler>(
        "sampler", [](GLuint id) { glBindSampler(0, id); }, [](GLuint id) { return glIsSampler(id); });
    exerciseHandle<gl::Program>(
        "program", [](GLuint) {}, [](GLuint id) { return glIsProgram(id); });
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindVertexArray(0);
    glBindSampler(0, 0);
}

}  // namespace
}  // namespace platform
