// The non-throwing operator new of the browser build. emscripten's C++ library, built without
// exceptions, ends the program when an allocation fails, even one asked for with std::nothrow; the
// engine's checked allocations (pictures, archive entries, file buffers) count on a null pointer
// instead, as the standard gives it. These definitions take the place of the library's weak ones.
// Depends on the C library's malloc.
#include <cstdlib>
#include <new>

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
