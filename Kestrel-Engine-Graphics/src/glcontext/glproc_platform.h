// GL context platform layer: the platform's lookup of OpenGL entry points by name.
// Depends on the window library that owns the OpenGL context (one implementation file per platform).
#pragma once

namespace Norvo {
namespace Platform {

// The entry point of that name as the platform's GL loader reports it, or null. Needs a current
// OpenGL context.
void* getGLProcAddress(const char* name);

}  // namespace Platform
}  // namespace Norvo
