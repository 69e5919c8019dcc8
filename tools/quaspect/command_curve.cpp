#include "toolbox/synthetic/synthetic.h"
#include "tools/quaspect/commands.h"
#include "tools/quaspect/json.h"
#include "tools/quaspect/library_session.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void print_curve(const tool_options& options, const spectral_curve& curve,
                 const std::string& method) {
    if (options.json) {
        std::vector<std::string> values;
        for (float value : curve.data)
            values.push_back(json__number(value));
        std::printf("%s\n", json__object({{"first", std::to_string(curve.first_wavelength)},
                                          {"step", std::to_string(curve.wavelength_step_size)},
                                          {"values", json__array(values)},
                                          {"method", json__quote(method)}})
                                .c_str());
        return;
    }
    std::printf("%s: %d points from %d nm every %d nm (reflectance in %%)\n", method.c_str(),
                curve.points(), curve.first_wavelength, curve.wavelength_step_size);
    for (std::int32_t i = 0; i < curve.points(); ++i)
        std::printf("%4d nm  %9.3f\n", curve.first_wavelength + i * curve.wavelength_step_size,
                    static_cast<double>(curve.data[static_cast<std::size_t>(i)]));
}

} // namespace

int command__curve(const tool_options& options, const colour_request& request) {
    if (!std::isfinite(request.X) || !std::isfinite(request.Y) || !std::isfinite(request.Z)) {
        std::fprintf(stderr, "quaspect: X, Y and Z must be finite numbers\n");
        return 1;
    }
    return tool__with_library("no curve for this colour", [&] {
        const spectral_curve curve = synthetic__reflectance_from_XYZ(
            {request.X, request.Y, request.Z}, request.illuminant, request.observer);
        // The curve records the method that made it; with no primaries database "Using
        // Database" makes its curves from the generic primaries.
        print_curve(options, curve, synthetic__method_name(curve.source_number));
        return 0;
    });
}
