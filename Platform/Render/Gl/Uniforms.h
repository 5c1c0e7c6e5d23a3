#pragma once
// Setting a program's uniforms from the renderer's value types. The GlObject thread rule applies.

#include <epoxy/gl.h>

#include "Platform/Core/SimdMath.h"

namespace platform::gl {

// A column-major 4 × 4 matrix into the current program's uniform at `location`; -1 (a uniform the
// program does not use) does nothing.
inline void setMatrix(GLint location, const Float4x4& m) {
    if (location >= 0) glUniformMatrix4fv(location, 1, GL_FALSE, &m.columns[0].x);
}

}  // namespace platform::gl
