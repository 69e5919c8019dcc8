#pragma once

// The image file types the library knows by number (0 unknown, 1 to 60): their names, default
// extensions, families and keywords, which of them can be read and written, and the detection
// of a file's type from its first bytes.

#include "toolbox/foundation/file.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

inline constexpr std::uint32_t image_type_unknown = 0;
inline constexpr std::uint32_t image_type_XYZ = 1;
inline constexpr std::uint32_t image_type_XYZ_colour_reduced = 2;
inline constexpr std::uint32_t image_type_XYZ_full_colour = 3;
inline constexpr std::uint32_t image_type_LCh = 4;
inline constexpr std::uint32_t image_type_IRIS = 24;
inline constexpr std::uint32_t image_type_IRIS_bitmap = 25;
inline constexpr std::uint32_t image_type_IRIS_RLE = 26;
inline constexpr std::uint32_t image_type_BMP = 52;
inline constexpr std::uint32_t image_type_BMP_24 = 56;
inline constexpr std::uint32_t image_type_S3600_30 = 57;
inline constexpr std::uint32_t image_type_generic_8 = 58;
inline constexpr std::uint32_t image_type_generic_24 = 59;
inline constexpr std::uint32_t image_type_generic = 60;
inline constexpr std::uint32_t image_type_last = 60;

// How many leading bytes detection looks at.
inline constexpr std::size_t image_type_signature_bytes = 30;

// The type of the file from its first bytes; 0 when the name is blank, the file cannot be opened
// or nothing matches. Never fails: a short file answers by the bytes it has.
std::uint32_t image__detect_type(std::string_view file_name);
// The same from the stream's current position (the position moves past what was read).
std::uint32_t image__detect_type_of_stream(file_stream& stream);
// The same from the leading bytes themselves (only the first 30 count).
std::uint32_t image__detect_type_of_bytes(std::span<const std::uint8_t> bytes);

// "<Unknown>" for 0 and above 60; else the long name ("XYZ        (Full Colour)") or the short
// one ("XYZ").
std::string image__type_name(std::uint32_t type, bool long_form);
// The long name as people read it: the blanks that align the table's columns become one
// ("XYZ (Full Colour)").
std::string image__type_display_name(std::uint32_t type);
// The default extension without the point; none for 0 and above 60.
std::optional<std::string> image__type_extension(std::uint32_t type);
// The name unchanged when it already ends in the type's extension, else with "." and the
// extension added (unchanged for a type without extension).
std::string image__name_with_extension(std::string_view name, std::uint32_t type);
// Whether the name ends in "." and the type's extension (letter case ignored).
bool image__has_type_extension(std::string_view name, std::uint32_t type);

// The type a keyword names (the first 15 characters, letter case ignored), 0 for none.
std::uint32_t image__type_from_keyword(std::string_view text);
// The keywords offered for choosing a destination type, in the order they are offered.
std::span<const char* const> image__keyword_list();

// The first type of the type's family (1 for 1 to 3, 60 for 58 to 60); 0 for 0 and above 60.
std::uint32_t image__type_family(std::uint32_t type);
// Whether the type is the one that stands for its family.
bool image__is_family_type(std::uint32_t type);
bool image__can_read(std::uint32_t type);
bool image__can_write(std::uint32_t type);

// The types preferred for import and export, both 52 at start. Setting ignores 0, 1, 4 and types
// that cannot be read (import) or written (export).
std::uint32_t image__preferred_import_type();
std::uint32_t image__preferred_export_type();
void image__set_preferred_import_type(std::uint32_t type);
void image__set_preferred_export_type(std::uint32_t type);
// Back to 52 and 52 (library start and shutdown).
void image_type__reset();

// The text that names the type in conversion progress and warnings ("GIF 87", "Iris RGB RLE");
// "Unknown" for 0 and above 60. Writing names type 25 "Iris RGB Bitmap".
std::string image__conversion_text(std::uint32_t type, bool writing);
