#include "tools/quaspect/number_check.h"

#include "tools/quaspect/colour_target.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

std::string check_tristimulus(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(start, &end);
    // Text that is no number at all is left to the conversion, which says so itself.
    if (end == start || *end != '\0')
        return {};
    if (!std::isfinite(value) || errno == ERANGE)
        return "'" + text + "' is not a finite number";
    if (value < 0 || value > colour_target_largest_tristimulus)
        return "'" + text + "' is outside 0 .. 100000 (tristimulus values, white Y = 100)";
    return {};
}

} // namespace

const CLI::Validator& number_check__tristimulus() {
    static const CLI::Validator check(check_tristimulus, "0 .. 100000", "TRISTIMULUS");
    return check;
}
