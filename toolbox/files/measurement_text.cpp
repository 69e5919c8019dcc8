/*
 * Derives a measured colour's instrument model number, aperture, UV setting, specular component
 * and geometry by searching instrument texts for fixed words. Aperture and specular searches
 * compare letter case; the UV search upper-cases the text first. measurement_text__UV_words
 * produces words that measurement_text__UV maps back to the same code, which lets a writer put a
 * UV setting into a text the reader will recognise.
 */
#include "toolbox/files/measurement_text.h"

#include "toolbox/foundation/text.h"

namespace {

bool contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

// Only ASCII letters are changed; other bytes, including any degree-sign bytes, pass through.
std::string upper(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return result;
}

// The value in the "[" "]" after `from`: its lenient integer, or the unclosed code when no "["
// follows or no "]" follows that "[".
std::int32_t bracketed_value(std::string_view text, std::size_t from) {
    // The search starts at `from` but need not be right after it: any later "[" is used.
    const std::size_t open = text.find('[', from);
    if (open == std::string_view::npos)
        return measurement_UV_unclosed;
    const std::size_t close = text.find(']', open + 1);
    if (close == std::string_view::npos)
        return measurement_UV_unclosed;
    const std::string inside(text.substr(open + 1, close - open - 1));
    return text__to_integer(inside.c_str());
}

std::string geometry_from(std::string_view text, char letter) {
    // A single byte, matched on its own, so both the one-byte and the UTF-8 form of the sign end
    // the geometry.
    constexpr char degree = static_cast<char>(0xB0);
    const std::size_t start = text.find(letter);
    if (start == std::string_view::npos)
        return {};
    // The degree byte is searched anywhere after the first `letter`; an earlier letter without a
    // later degree byte gives empty even when another letter follows.
    const std::size_t end = text.find(degree, start + 1);
    if (end == std::string_view::npos)
        return {};
    std::string geometry(1, 'd');
    // Length end - start covers from after the letter up to and including the degree byte: "d/8"
    // plus the byte, with the 'd' at 0 and the byte at 3, copies "/8" and the byte and prepends
    // "d".
    geometry.append(text.substr(start + 1, end - start));
    return geometry;
}

} // namespace

// Entry 0 is a placeholder that the search below never matches, since it starts at 1.
const std::array<const char*, 8> measurement_instrument_models = {
    "<Unknown>", "SF600", "SF650", "SF300", "Color i7", "Ci7800", "CM-3600A", "CM-5"};

// Keeps the model with the lowest position; at equal positions the strict test keeps the lower
// number. For "Ci7800 SF600" Ci7800 at 0 beats SF600 at 7, giving 5. When no model occurs every
// position is npos, which is never below the starting npos, so 0 remains.
std::uint32_t measurement_text__instrument_number(std::string_view text) {
    std::uint32_t number = 0;
    std::size_t leftmost = std::string_view::npos;
    for (std::uint32_t n = 1; n < measurement_instrument_models.size(); ++n) {
        const std::size_t at = text.find(measurement_instrument_models[n]);
        if (at < leftmost) {
            leftmost = at;
            number = n;
        }
    }
    return number;
}

std::string measurement_text__aperture_name(std::string_view text) {
    static constexpr std::array<std::string_view, 6> names = {"XUSAV", "USAV", "SAV",
                                                              "MAV",   "XLAV", "LAV"};
    for (std::string_view name : names)
        if (contains(text, name))
            return std::string(name);
    return {};
}

std::int32_t measurement_text__UV(std::string_view text) {
    // Upper-casing makes every UV word below match regardless of letter case.
    const std::string up = upper(text);
    if (contains(up, "UV INC") || contains(up, "UVINC"))
        return 100;
    if (contains(up, "UV EXC"))
        return 400;
    // "UV CAL" is tried before "CALIB", so with both present the bracket after "UV CAL" decides;
    // "UV CAL [410]" gives 410.
    for (std::string_view word : {std::string_view("UV CAL"), std::string_view("CALIB")})
        if (const std::size_t at = up.find(word); at != std::string::npos)
            return bracketed_value(up, at + word.size());
    if (contains(up, "UV 400") || contains(up, "NONE"))
        return 400;
    if (contains(up, "UV 420") || contains(up, "FL420"))
        return 420;
    if (contains(up, "UV 460") || contains(up, "FL460"))
        return 460;
    return measurement_UV_unknown;
}

// Each result, upper-cased, hits the matching test of measurement_text__UV first: "UV Cal [n]"
// reads back through the bracket as n.
std::string measurement_text__UV_words(std::int32_t UV) {
    switch (UV) {
    case measurement_UV_unknown:
        return {};
    case 100:
        return "UV Inc";
    case 400:
        return "UV Exc";
    case 420:
        return "UV 420";
    case 460:
        return "UV 460";
    default:
        return "UV Cal [" + std::to_string(UV) + "]";
    }
}

std::string measurement_text__specular(std::string_view text) {
    // A text naming both components gives "SCI".
    if (contains(text, "SCI"))
        return "SCI";
    if (contains(text, "SCE"))
        return "SCE";
    return {};
}

std::string measurement_text__geometry(std::string_view text) {
    // The lower-case letter is tried first, so a text with both takes the span from its first "d".
    if (std::string found = geometry_from(text, 'd'); !found.empty())
        return found;
    if (std::string found = geometry_from(text, 'D'); !found.empty())
        return found;
    // Only reached when no "d" or "D" has a degree byte after it; the result's degree sign is the
    // two UTF-8 bytes.
    if (contains(text, "d/8") || contains(text, "D/8"))
        return "d/8\xC2\xB0";
    return {};
}
