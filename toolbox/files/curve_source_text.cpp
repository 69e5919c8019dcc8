/*
 * Maps the source words of text colour files to curve source kinds, and writes a kind with its
 * detail text into a curve's source fields. The kind lookup folds only ASCII letters, so "real",
 * "Measured" and "DESIGNED" are all recognised. The setter first clears the number and the text,
 * so no part of an earlier source survives the new one.
 */
#include "toolbox/files/curve_source_text.h"

#include "toolbox/foundation/text.h"

#include <string>

namespace {

// Only 'a'..'z' are folded to upper case on both sides, so any other byte must match exactly;
// different lengths fail at once.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

std::int32_t curve_source_text__kind(std::string_view word) {
    if (equal_ignoring_case(word, "REAL") || equal_ignoring_case(word, "measured"))
        return curve_source_measured;
    if (equal_ignoring_case(word, "SYNTHETIC"))
        return curve_source_synthetic;
    if (equal_ignoring_case(word, "DESIGNED"))
        return curve_source_designed;
    return curve_source_undefined;
}

void curve_source_text__set(spectral_curve& curve, std::int32_t kind, std::string_view detail) {
    // The literal text "(null)" is handled the same as no detail at all.
    if (detail == "(null)")
        detail = {};
    curve.source_number = 0;
    curve.source_text.clear();
    switch (kind) {
    case curve_source_measured:
    case curve_source_designed:
        curve.source_kind = kind;
        curve.source_text = std::string(detail);
        break;
    case curve_source_synthetic:
        curve.source_kind = kind;
        curve.source_number =
            static_cast<std::uint32_t>(text__to_integer(std::string(detail).c_str()));
        break;
    default:
        curve.source_kind = curve_source_undefined;
        break;
    }
}
