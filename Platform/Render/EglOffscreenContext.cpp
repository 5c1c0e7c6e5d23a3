/*
 * Creates an OpenGL context on Mesa's surfaceless EGL platform and controls on which thread it is
 * current. create() goes through display, API, config and context in the order EGL needs them and
 * stops at the first failure with a reason. Until the object owns the display, a failure after
 * initialisation terminates it by hand; from then on the destructor does.
 */
#include "Platform/Render/EglOffscreenContext.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

namespace platform {

Expected<std::unique_ptr<EglOffscreenContext>> EglOffscreenContext::create() {
    // Passing EGL_NO_DISPLAY asks for client extensions, which can be queried before a display
    // exists.
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
        return fail("EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)");
    }
    EGLDisplay display =
        eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        return fail("cannot open the surfaceless EGL display");
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        return fail("cannot initialise EGL");
    }
    // Must come before eglCreateContext: the bound API decides what kind of context is made, and
    // EGL's default is OpenGL ES.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        eglTerminate(display);
        return fail("EGL cannot bind the OpenGL API");
    }
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE,
                                    EGL_PBUFFER_BIT,
                                    EGL_RENDERABLE_TYPE,
                                    EGL_OPENGL_BIT,
                                    EGL_RED_SIZE,
                                    8,
                                    EGL_GREEN_SIZE,
                                    8,
                                    EGL_BLUE_SIZE,
                                    8,
                                    EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig succeeds even when nothing matches, so the count is checked too.
    const bool haveConfig = eglChooseConfig(display, configAttribs, &config, 1, &count) && count > 0;
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                     3,
                                     EGL_CONTEXT_MINOR_VERSION,
                                     3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
    // Without a matching config, EGL_KHR_no_config_context still gives a context for FBO rendering.
    EGLContext context =
        eglCreateContext(display, haveConfig ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT) {
        eglTerminate(display);
        return fail("cannot create an OpenGL 3.3 core context through EGL");
    }
    // The constructor is private, which rules out std::make_unique. From here on an early return
    // cleans up through the destructor.
    std::unique_ptr<EglOffscreenContext> self(new EglOffscreenContext);
    self->display_ = display;
    self->context_ = context;
    if (!self->makeCurrent()) {
        return fail("cannot make the EGL context current");
    }
    return self;
}

EglOffscreenContext::~EglOffscreenContext() {
    if (display_) {
        // A context that is still current would only be marked for deletion, so it is released
        // first.
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context_) eglDestroyContext(display_, context_);
        eglTerminate(display_);
    }
}

bool EglOffscreenContext::makeCurrent() {
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

void EglOffscreenContext::releaseCurrent() {
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

std::string EglOffscreenContext::versionString() const {
    // glGetString returns null on error, and a std::string must not be built from null.
    const auto* s = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return s ? s : "";
}

std::string EglOffscreenContext::rendererString() const {
    const auto* s = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return s ? s : "";
}

}  // namespace platform
