#pragma once

#include "toolbox/colour/colour.h"
#include "toolbox/foundation/file.h"

// The binary form of a colour record, big-endian: the marker 5001, the kind, the payload of the
// kind and the details as attribute-list text; the named form adds the name. The older form (no
// marker, no details) is still read, and written for the formats that carry it.
//
// Writers answer false at the first field that could not be written (after the file module's
// warning). Readers raise the file module's errors naming the file for a record that is cut short
// or whose counts do not fit the file; a reflectance curve of fewer than 16 points is repaired to
// a 16-point zero curve.

bool colour__write(file_stream& stream, const colour& c);
bool colour__write_named(file_stream& stream, const colour& c);
bool colour__write_without_attributes(file_stream& stream, const colour& c);
bool colour__write_named_without_attributes(file_stream& stream, const colour& c);

// Either form, told apart by the first word.
colour colour__read(file_stream& stream);
colour colour__read_named(file_stream& stream);

// The details, gloss and QTX fields of a colour as the attribute-list text the file form holds,
// and the reverse (which sets only the fields the text holds).
std::string colour__details_text(const colour& c);
void colour__set_details_from_text(colour& c, std::string_view text);

// The designer text of a curve that was repaired on reading.
inline constexpr const char* corrupt_curve_designer =
    "*** This curve was corrupt when loaded. It has been set to zeros to prevent further "
    "problems. ***";
