/*
 * Holds the gloss tables read at start-up and turns a gloss reading into a reflectance offset.
 * Start clears the enable flag and loads the table files of the gloss location through the table
 * reader, in name order. The offset lookup picks the first table whose geometry matches in its low
 * 16 bits and interpolates along its pairs. Compensation translates a measured SCI colour with
 * gloss to reflectance, subtracts that offset from every curve value and drops the gloss. The
 * tables and the flag live in one file-level state that stop resets.
 */
#include "toolbox/colour/gloss_compensation.h"

#include "toolbox/colour/colour_translation.h"
#include "toolbox/colour/tolerance.h"
#include "toolbox/environment/environment.h"
#include "toolbox/foundation/directory.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/file.h"
#include "toolbox/foundation/text_file.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* table_extension = "gloss_compensation";

struct gloss_compensation_state {
    std::vector<gloss_compensation_table> tables;
    bool enabled = false;
};

// Shared by every function below; stop replaces it with a default-constructed value, which empties
// the tables and clears the flag in one step.
gloss_compensation_state state;

using gloss_pair = std::pair<float, float>;

// The straight line through two pairs at g. Pairs whose gloss values coincide give no line: the
// nearer side's offset stands in.
float line(const gloss_pair& p0, const gloss_pair& p1, float g) {
    // A g at either end point answers that end's offset before any division. A pair with equal
    // gloss values would divide by zero, so a g below it takes p0's offset and any other g takes
    // p1's.
    if (tolerance__equal(p0.first, g))
        return p0.second;
    if (tolerance__equal(p1.first, g))
        return p1.second;
    if (tolerance__equal(p0.first, p1.first))
        return g < p0.first ? p0.second : p1.second;
    // (10, 1) and (20, 3) at g = 15 give 1 + 5 * 2 / 10 = 2; a g outside the pair extrapolates
    // along the same line.
    return p0.second + (g - p0.first) * (p1.second - p0.second) / (p1.first - p0.first);
}

} // namespace

std::optional<gloss_compensation_table> gloss_compensation__read_table(std::string_view path) {
    try {
        file_stream stream = file__open(path);
        if (!stream)
            return std::nullopt;
        std::uint32_t geometry = 0;
        // Without the leading geometry number the file is not taken as a table.
        if (!text_file__next_unsigned(stream, geometry))
            return std::nullopt;
        gloss_compensation_table table;
        table.geometry = static_cast<std::int32_t>(geometry);
        double value = 0.0;
        double offset = 0.0;
        // Reading stops at the first number that cannot be read, so a value without its offset is
        // dropped: 5, 0.2, 10 yields the single pair (5, 0.2).
        while (text_file__next_number(stream, value) && text_file__next_number(stream, offset))
            table.pairs.emplace_back(static_cast<float>(value), static_cast<float>(offset));
        return table;
    } catch (const E_tanagrin_error&) {
        // An unreadable table is left out; the error has named the file.
        return std::nullopt;
    }
}

std::size_t gloss_compensation__load(std::string_view directory) {
    // Cleared first, so the tables of an earlier load never mix in and a failed listing leaves the
    // list empty.
    state.tables.clear();
    const common_strings list = directory__list(directory, "", table_extension, false, true);
    // In name order, so that which of two tables of one geometry counts does not depend on the
    // order the system lists them in.
    std::vector<std::string> files;
    for (std::uint32_t i = 0; i < common__strings_count(list); ++i)
        if (const std::string* path = common__strings_at(list, i))
            files.push_back(*path);
    std::sort(files.begin(), files.end());
    for (const std::string& path : files)
        if (std::optional<gloss_compensation_table> table = gloss_compensation__read_table(path))
            state.tables.push_back(std::move(*table));
    return state.tables.size();
}

void gloss_compensation__start() {
    state.enabled = false;
    gloss_compensation__load(sys_clr_env__directory(location_gloss_compensation));
}

void gloss_compensation__stop() {
    state = gloss_compensation_state{};
}

const std::vector<gloss_compensation_table>& gloss_compensation__tables() {
    return state.tables;
}

float gloss_compensation__interpolate(const gloss_compensation_table& table, float g) {
    const std::vector<gloss_pair>& pairs = table.pairs;
    if (pairs.empty())
        return 0.0f;
    if (pairs.size() == 1)
        return pairs.front().second;
    // A g clearly below the first gloss value extrapolates through the first two pairs: with (0,
    // 0), (10, 1), (20, 3), g = -5 gives -0.5.
    if (tolerance__greater(pairs.front().first, g))
        return line(pairs[0], pairs[1], g);
    // The first pair at or above g, within the tolerance, closes the interval: g = 15 stops at
    // (20, 3) and interpolates from (10, 1), giving 2.
    for (std::size_t i = 1; i < pairs.size(); ++i)
        if (pairs[i].first >= g - tolerance)
            return line(pairs[i - 1], pairs[i], g);
    // Past the last pair, extrapolation runs through the last two: g = 25 gives 1 + 15 * 0.2 = 4.
    return line(pairs[pairs.size() - 2], pairs.back(), g);
}

float colour__gloss_offset(std::int32_t geometry, float gloss_value) {
    // Both sides keep only their low 16 bits, so 70000 and 4464 name the same geometry; among
    // tables of one geometry the first in the list wins.
    const auto code = static_cast<std::uint16_t>(geometry);
    for (const gloss_compensation_table& table : state.tables)
        if (static_cast<std::uint16_t>(table.geometry) == code)
            return gloss_compensation__interpolate(table, gloss_value);
    return 0.0f;
}

void colour__set_gloss_compensation(bool enabled) {
    state.enabled = enabled;
}

bool colour__get_gloss_compensation() {
    return state.enabled;
}

colour colour__compensate_gloss(const colour& c, bool enable, std::uint32_t illuminant,
                                std::uint32_t observer, std::int32_t device_argument_1,
                                std::int32_t device_argument_2) {
    // Only a measured SCI colour that carries a gloss reading is changed, and only when enabled;
    // every other colour comes back as a copy.
    if (!enable || !c.gloss || c.details.kind != details_measurement || c.details.geometry != "SCI")
        return c;
    colour result = translate__colour_specification(c, colour_reflectance, illuminant, observer,
                                                    device_argument_1, device_argument_2);
    const float offset = colour__gloss_offset(c.gloss->geometry, c.gloss->value);
    for (float& value : result.curve.data)
        value -= offset;
    // Dropping the gloss makes a second compensation of the result return it unchanged instead of
    // lowering it again.
    result.gloss.reset();
    return result;
}

colour colour__compensate_gloss(const colour& c, std::uint32_t illuminant, std::uint32_t observer,
                                std::int32_t device_argument_1, std::int32_t device_argument_2) {
    return colour__compensate_gloss(c, state.enabled, illuminant, observer, device_argument_1,
                                    device_argument_2);
}
