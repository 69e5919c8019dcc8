/*
 * Forwards each illuminant query to the Framework's illuminant service and returns its answer
 * unchanged; only the fallback to the default code is decided here.
 */
#include "toolbox/colour/illuminant.h"

#include "toolbox/environment/framework_client.h"

bool illuminant__is_valid(std::uint32_t illuminant) {
    return framework__illuminant_is_valid(illuminant);
}

std::string illuminant__name(std::uint32_t illuminant) {
    return framework__illuminant_name(illuminant);
}

std::string illuminant__pair_name(std::uint32_t illuminant, std::uint32_t observer) {
    return framework__illuminant_pair_name(illuminant, observer);
}

std::uint32_t illuminant__count() {
    return framework__illuminant_count();
}

std::vector<std::uint32_t> illuminant__list(bool with_MandS) {
    return framework__illuminant_list(with_MandS);
}

std::uint32_t illuminant__or_default(std::uint32_t illuminant) {
    // The result is either a code the Framework accepts or illuminant_default.
    return illuminant__is_valid(illuminant) ? illuminant : illuminant_default;
}
