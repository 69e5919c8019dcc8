#include "toolbox/library/library.h"

#include "toolbox/environment/environment.h"
#include "toolbox/foundation/foundation.h"

namespace {

struct library_state {
    bool started = false;
};

library_state library;

} // namespace

bool library__is_started() {
    return library.started;
}

void library__start() {
    if (library.started)
        return;
    foundation__start();
    try {
        sys_clr_env__start();
    } catch (...) {
        sys_clr_env__stop();
        foundation__stop();
        throw;
    }
    library.started = true;
}

void library__stop() {
    if (!library.started)
        return;
    sys_clr_env__stop();
    foundation__stop();
    library.started = false;
}
