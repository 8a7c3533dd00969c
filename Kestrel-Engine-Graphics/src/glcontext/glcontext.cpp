// GL context: the table of OpenGL entry points loaded by name, and the GL error check.
// Depends on the console, SDL's GL lookup and GLU.
#include <GL/gl.h>
