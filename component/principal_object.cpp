/*
 * Walks the objects backwards and stops at the first displayed one it meets.
 */
#include "component/principal_object.h"

std::uint16_t image_support__principal_object(const LCh_image& image) {
    for (auto it = image.objects.rbegin(); it != image.objects.rend(); ++it)
        if (it->displayed)
            return it->object_id;
    return image.objects.back().object_id;
}
