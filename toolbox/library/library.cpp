#include "toolbox/library/library.h"

#include "toolbox/base_colour/base_colour.h"
#include "toolbox/base_colour/base_colour_generator.h"
#include "toolbox/base_colour/colour_set.h"
#include "toolbox/base_colour/gamut_mode.h"
#include "toolbox/base_colour/gloss.h"
#include "toolbox/colour/colour.h"
#include "toolbox/colour/difference_formula.h"
#include "toolbox/colour/gloss_compensation.h"
#include "toolbox/colour/ms89.h"
#include "toolbox/colour/weights.h"
#include "toolbox/environment/environment.h"
#include "toolbox/environment/framework_client.h"
#include "toolbox/foundation/foundation.h"
#include "toolbox/image/formats/image_type.h"
#include "toolbox/image/separation_criteria.h"
#include "toolbox/synthetic/synthetic.h"

#include <cstddef>
#include <iterator>

namespace {

struct library_stage {
    void (*start)();
    void (*stop)();
};

// The library's modules in start order; shutdown runs their stops in reverse. A start that fails
// cleans up after itself, so only the stages before it are stopped.
constexpr library_stage stages[] = {
    {foundation__start, foundation__stop},
    {sys_clr_env__start, sys_clr_env__stop},
    // Colour model: the Framework's illuminant, observer, weights and adaptation services first.
    {framework__start_services, framework__stop_services},
    {weights__start, weights__stop},
    {colour__start, colour__stop},
    // Colour differences (M&S 89 asks the illuminant service for its illuminants) and the gloss
    // compensation tables.
    {colour_difference__start, colour_difference__stop},
    // The working colour kind of base colours and the tolerances of the colour-set sort.
    {base_colour__start, base_colour__stop},
    {colour_set__start, colour_set__stop},
    {ms89__start, ms89__stop},
    {gloss_compensation__start, gloss_compensation__stop},
    // The gamut adjustment modes and the gloss ladder close the colour model.
    {gamut_mode__start, gamut_mode__stop},
    {gloss__read_ladder, gloss__release_ladder},
    // Image modules: the Framework's device translation and calibration interfaces first.
    {framework__start_translation, framework__stop_translation},
    // The preferred import and export image types start over with every library start.
    {image_type__reset, image_type__reset},
    // Synthetic reflectance registers its curve methods once the device interfaces are there.
    {synthetic__start, synthetic__stop},
    {base_colour_generator__register_all, base_colour_generator__unregister_all},
    // Separation's polygon-edges setting starts off.
    {separation_criteria__start, separation_criteria__stop},
};

struct library_state {
    bool started = false;
};

library_state library;

void stop_stages(std::size_t count) {
    while (count > 0)
        stages[--count].stop();
}

} // namespace

bool library__is_started() {
    return library.started;
}

void library__start() {
    if (library.started)
        return;
    for (std::size_t i = 0; i < std::size(stages); ++i) {
        try {
            stages[i].start();
        } catch (...) {
            stop_stages(i);
            throw;
        }
    }
    library.started = true;
}

void library__stop() {
    if (!library.started)
        return;
    stop_stages(std::size(stages));
    library.started = false;
}
