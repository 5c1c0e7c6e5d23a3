#pragma once
// Compiles and links a vertex and fragment shader pair into a program; the driver's info log is
// the error. The GlObject thread rule applies: call with a current context.

#include <string>

#include "Platform/Core/Error.h"
#include "Platform/Render/Gl/GlObject.h"

namespace platform::gl {

[[nodiscard]] Expected<Program> linkProgram(const std::string& vertexSource,
                                            const std::string& fragmentSource);

}  // namespace platform::gl
