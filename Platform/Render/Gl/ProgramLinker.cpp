/*
 * Turns a pair of GLSL sources into a linked program, or returns the driver's log of the first
 * step that failed. Vertex compile, fragment compile and link run in that order, and the owning
 * handles free whatever was made when an early return leaves.
 */
#include "Platform/Render/Gl/ProgramLinker.h"

#include <algorithm>

namespace platform::gl {
namespace {

std::string shaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string info(static_cast<std::size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, info.data());
    // Going through c_str() ends the text at the first null, so the terminator counted in the
    // length is not kept.
    return info.c_str();
}

Expected<Shader> compileShader(GLenum type, const std::string& source) {
    Shader shader(glCreateShader(type));
    const char* text = source.c_str();
    glShaderSource(shader.id(), 1, &text, nullptr);
    glCompileShader(shader.id());
    GLint ok = 0;
    glGetShaderiv(shader.id(), GL_COMPILE_STATUS, &ok);
    if (!ok) return fail(shaderLog(shader.id()));
    return shader;
}

}  // namespace

Expected<Program> linkProgram(const std::string& vertexSource, const std::string& fragmentSource) {
    auto v = compileShader(GL_VERTEX_SHADER, vertexSource);
    if (!v) return std::unexpected(v.error());
    auto f = compileShader(GL_FRAGMENT_SHADER, fragmentSource);
    if (!f) return std::unexpected(f.error());
    Program program = Program::make();
    // The shader handles die on return, but GL keeps an attached shader until its program is gone.
    glAttachShader(program.id(), v->id());
    glAttachShader(program.id(), f->id());
    glLinkProgram(program.id());
    GLint ok = 0;
    glGetProgramiv(program.id(), GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetProgramiv(program.id(), GL_INFO_LOG_LENGTH, &length);
        std::string info(static_cast<std::size_t>(std::max(length, 1)), '\0');
        glGetProgramInfoLog(program.id(), length, nullptr, info.data());
        return fail(info.c_str());
    }
    return program;
}

}  // namespace platform::gl
