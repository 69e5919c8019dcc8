#include "component/background.h"

#include "toolbox/colour/colour_file.h"
#include "toolbox/environment/environment.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/file.h"
#include "toolbox/foundation/safe_write.h"

#include <string>

colour background__load(std::string_view name) {
    const std::string path = sys_clr_env__file(location_background_cache, name);
    if (!file__exists(path))
        return colour{};
    file_stream stream = file__open(path);
    if (file__read_u32(stream) != background_file_magic)
        return colour{};
    // The version word is written as 1 and accepted whatever it holds.
    file__read_u32(stream);
    return colour__read_named(stream);
}

void background__save(std::string_view name, const colour& c) {
    const std::string path = sys_clr_env__file(location_background_cache, name);
    file_replacement out(path, "background__save");
    const colour named = colour__build_named(c, "user colour");
    const bool written = file__write_u32(out.stream(), background_file_magic) &&
                         file__write_u32(out.stream(), background_file_version) &&
                         colour__write_named(out.stream(), named);
    if (!written || !out.commit())
        error__report_detail("background__save", "unable to write file", path);
}

colour background__default_MandS() {
    return colour__build(colour_CIE_xyY, 1, 2, 0.303f, 0.327f, 15.344f);
}

colour background__default_N5() {
    return colour__build(colour_CIE_xyY, 9, 1, 0.31006f, 0.31616f, 19.25f);
}

colour background__default_N7() {
    return colour__build(colour_CIE_xyY, 9, 1, 0.31006f, 0.31616f, 41.95f);
}
