// PNG reading in a build without PNG support (NORVO_WITH_PNG off): no file decodes. Depends on the
// image module only.
#include "kestrelengine/image.h"

namespace Norvo {

Image* loadPNG(const unsigned char*, int32_t, std::string*) {
    return nullptr;
}

}  // namespace Norvo
