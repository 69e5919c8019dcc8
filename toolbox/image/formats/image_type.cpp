/*
 * Maps type numbers 0 to 60 to names, extensions, families and conversion texts through one table
 * indexed by type, and any number above 60 reads row 0. It also maps keywords to types and holds
 * the preferred import and export types as file-level state, changed only by the setters and the
 * reset. Detection takes bytes from a named file or a stream and caps them at 30, reading anything
 * past them as zero. It tries the numeric headers first, then a fixed sequence of signatures where
 * the first match wins.
 */
#include "toolbox/image/formats/image_type.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace {

// family is the number of the first type in the row's family, and 0 for row 0.
struct image_type_row {
    const char* long_name;
    const char* short_name;
    const char* extension;
    std::uint32_t family;
    const char* conversion_text; // reading; writing differs only for type 25
};

// Indexed by type number.
constexpr std::array<image_type_row, image_type_last + 1> image_types{{
    {"<Unknown>", "<Unknown>", nullptr, 0, "Unknown"},
    {"XYZ", "XYZ", "xyz", 1, "Corvantix QUASPECT XYZ"},
    {"XYZ        (Colour Reduced)", "XYZ", "xyz", 1, "Corvantix QUASPECT 8 bit XYZ"},
    {"XYZ        (Full Colour)", "XYZ", "xyz", 1, "Corvantix QUASPECT 24 bit XYZ"},
    {"LCh", "LCh", "LCh", 4, "Corvantix QUASPECT LCh"},
    {"GIF", "GIF", "gif", 5, "GIF"},
    {"GIF        (87)", "GIF", "gif", 5, "GIF 87"},
    {"GIF        (89)", "GIF", "gif", 5, "GIF 89"},
    {"PM", "PM", "pm", 8, "PM"},
    {"PM         (view)", "PM", "pm", 8, "PM view"},
    {"PM         (weiv)", "PM", "pm", 8, "PM weiv"},
    {"PBM", "PBM", "pbm", 11, "PBM"},
    {"PBM        (1)", "PBM", "pbm", 11, "PBM 1"},
    {"PBM        (2)", "PBM", "pbm", 11, "PBM 2"},
    {"PBM        (3)", "PBM", "pbm", 11, "PBM 3"},
    {"PBM        (4)", "PBM", "pbm", 11, "PBM 4"},
    {"PBM        (5)", "PBM", "pbm", 11, "PBM 5"},
    {"PBM        (6)", "PBM", "pbm", 11, "PBM 6"},
    {"XPM", "XPM", "xpm", 18, "XPM"},
    {"XBM", "XBM", "xbm", 19, "XBM"},
    {"XBM        (define)", "XBM", "xbm", 19, "XBM define"},
    {"XBM        (/*)", "XBM", "xbm", 19, "XBM slash star"},
    {"SUN        (raster)", "SUN", "ras", 22, "SUN Raster"},
    {"UTAH       (RLE)", "UTAH", "rle", 23, "Utah RLE"},
    {"IRIS RGB", "IRIS", "rgb", 24, "Iris RGB"},
    {"IRIS RGB   (bitmap)", "IRIS", "rgb", 24, "Iris RGB bitmap"},
    {"IRIS RGB   (RLE)", "IRIS", "rgb", 24, "Iris RGB RLE"},
    {"compress", "compress", "Z", 27, "Compress"},
    {"compress   (gunzip)", "compress", "gz", 28, "Compress Gunzip"},
    {"PCX", "PCX", "pcx", 29, "PCX"},
    {"PCX        (0)", "PCX", "pcx", 29, "PCX 0"},
    {"PCX        (1)", "PCX", "pcx", 29, "PCX 1"},
    {"PCX        (2)", "PCX", "pcx", 29, "PCX 2"},
    {"PCX        (3)", "PCX", "pcx", 29, "PCX 3"},
    {"PCX        (4)", "PCX", "pcx", 29, "PCX 4"},
    {"PCX        (5)", "PCX", "pcx", 29, "PCX 5"},
    {"IFF", "IFF", "iff", 36, "IFF"},
    {"TARGA", "TARGA", "tga", 37, "Targa"},
    {"XWD", "XWD", "xwd", 38, "XWD"},
    {"FITS", "FITS", "fts", 39, "FITS"},
    {"JFIF", "JFIF", "jpg", 40, "JFIF"},
    {"TIFF", "TIFF", "tif", 41, "TIFF"},
    {"TIFF       (MM)", "TIFF", "tif", 41, "TIFF MM"},
    {"TIFF       (II)", "TIFF", "tif", 41, "TIFF II"},
    {"PDS", "PDS", "pds", 44, "PDS"},
    {"PDS        (vicar NJPL1I00)", "PDS", "pds", 44, "PDS Vicar NJPL1I00"},
    {"PDS        (vicar NJPL1I)", "PDS", "pds", 44, "PDS Vicar NJPL1I"},
    {"PDS        (vicar CCSD3ZF)", "PDS", "pds", 44, "PDS Vicar CCSD3ZF"},
    {"PDS        (vicar CCSD3Z)", "PDS", "pds", 44, "PDS Vicar CCSD3Z"},
    {"PDS        (vicar LBLSIZE)", "PDS", "pds", 44, "PDS Vicar LBLSIZE"},
    {"PDS        (vicar ps 1)", "PDS", "pds", 44, "PDS Vicar 1"},
    {"PDS        (vicar ps 4)", "PDS", "pds", 44, "PDS Vicar 4"},
    {"BMP", "BMP", "bmp", 52, "BMP"},
    {"BMP        (1)", "BMP", "bmp", 52, "BMP 1"},
    {"BMP        (4)", "BMP", "bmp", 52, "BMP 4"},
    {"BMP        (8)", "BMP", "bmp", 52, "BMP 8"},
    {"BMP        (24)", "BMP", "bmp", 52, "BMP 24"},
    {"Mitsubishi (S3600-30)", "S3600-30", "prn", 57, "Mitsubishi S3600-30"},
    {"Corvantix QUASPECT Generic RGB (Colour Reduced)", "Generic", "gen", 60,
     "Corvantix QUASPECT Generic 8"},
    {"Corvantix QUASPECT Generic RGB (Full Colour)", "Generic", "gen", 60,
     "Corvantix QUASPECT Generic 24"},
    {"Corvantix QUASPECT Generic RGB", "Generic", "gen", 60, "Corvantix QUASPECT Generic"},
}};

// Out-of-range types read row 0, which has the "<Unknown>" names, no extension and family 0.
const image_type_row& row(std::uint32_t type) {
    return image_types[type <= image_type_last ? type : 0];
}

struct keyword_type {
    const char* keyword;
    std::uint32_t type;
};

// Several aliases give the same type, for example "TGA" and "TARGA" both give 37. Every type here
// is one that image__is_family_type accepts.
constexpr keyword_type keywords[] = {
    {"XYZ", 1},       {"LCH", 4},       {"GIF", 5},   {"PM", 8},    {"PBM", 11}, {"XPM", 18},
    {"XBM", 19},      {"SUN", 22},      {"RAS", 22},  {"UTAH", 23}, {"RLE", 23}, {"IRIS", 24},
    {"RGB", 24},      {"COMPRESS", 27}, {"Z", 27},    {"GZ", 28},   {"PCX", 29}, {"IFF", 36},
    {"TARGA", 37},    {"TGA", 37},      {"XWD", 38},  {"FITS", 39}, {"FTS", 39}, {"JFIF", 40},
    {"JPG", 40},      {"JPEG", 40},     {"TIFF", 41}, {"TIF", 41},  {"PDS", 44}, {"BMP", 52},
    {"S3600-30", 57}, {"GENERIC", 60},
};

// The offered keywords lack "IRIS" and "S3600-30", which image__type_from_keyword still accepts.
constexpr const char* keyword_list[] = {
    "XYZ",  "LCH",  "GENERIC", "GIF",      "PM",  "PBM",  "XPM",  "XBM", "SUN",   "RAS",
    "UTAH", "RLE",  "RGB",     "COMPRESS", "Z",   "GZ",   "PCX",  "IFF", "TARGA", "TGA",
    "XWD",  "FITS", "FTS",     "JFIF",     "JPG", "JPEG", "TIFF", "TIF", "PDS",   "BMP",
};

struct preferred_types {
    std::uint32_t import_type = image_type_BMP;
    std::uint32_t export_type = image_type_BMP;
};
// Shared by the getters, setters and image_type__reset.
preferred_types preferred;

bool same_ignoring_case(std::string_view a, std::string_view b) {
    // Comparing sizes first keeps std::equal within b. The cast to unsigned char keeps
    // std::toupper defined for bytes above 127.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// ---- Detection --------------------------------------------------------------------------------

// The leading bytes as detection sees them: only what was read counts.
class signature_bytes {
public:
    // The span refers to the caller's bytes and does not own them, so they must outlive this
    // object.
    explicit signature_bytes(std::span<const std::uint8_t> bytes)
        : bytes_(bytes.first(std::min(bytes.size(), image_type_signature_bytes))) {}

    bool has(std::size_t count) const { return bytes_.size() >= count; }
    // Positions past the bytes read answer 0. Checks on zero bytes therefore need has() to tell a
    // real zero from a short file.
    std::uint8_t at(std::size_t i) const { return i < bytes_.size() ? bytes_[i] : 0; }
    // Big-endian. Example: bytes 00 01 D8 88 give 120968.
    std::uint32_t u32(std::size_t offset) const {
        return std::uint32_t{at(offset)} << 24 | std::uint32_t{at(offset + 1)} << 16 |
               std::uint32_t{at(offset + 2)} << 8 | at(offset + 3);
    }
    // False unless every expected byte was read.
    bool starts_with(std::initializer_list<std::uint8_t> expected) const {
        if (!has(expected.size()))
            return false;
        return std::equal(expected.begin(), expected.end(), bytes_.begin());
    }

    // The bytes from `offset` read as text up to the first zero byte (or the last byte read) and
    // the signature are both non-empty and not blank, and the shorter equals the start of the
    // longer: a file whose text ends early matches the beginning of a longer signature.
    bool text_matches(std::string_view signature, std::size_t offset = 0) const {
        std::string_view text;
        if (offset < bytes_.size()) {
            const char* start = reinterpret_cast<const char*>(bytes_.data()) + offset;
            const std::size_t available = bytes_.size() - offset;
            // strnlen stops at the first zero byte or at the end of what was read. Example: bytes
            // "GI" then zero give "GI", which matches "GIF87a".
            text = std::string_view(start, strnlen(start, available));
        }
        if (is_blank(text) || is_blank(signature))
            return false;
        const std::size_t n = std::min(text.size(), signature.size());
        return text.substr(0, n) == signature.substr(0, n);
    }

private:
    // Empty text counts as blank. An offset past the bytes read, or a zero byte at the offset,
    // therefore never matches.
    static bool is_blank(std::string_view text) {
        return std::all_of(text.begin(), text.end(),
                           [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
    }

    std::span<const std::uint8_t> bytes_;
};

// 220667 alone gives LCh with just 4 bytes. The identifiers 11196 and 120968 also need their
// second value. A generic identifier with bits other than 8 or 24 falls through to the signature
// checks.
std::uint32_t detect_by_numbers(const signature_bytes& b) {
    if (!b.has(4))
        return 0;
    const std::uint32_t first = b.u32(0);
    if (first == 220667)
        return image_type_LCh;
    if (!b.has(8))
        return 0;
    const std::uint32_t second = b.u32(4);
    if (first == 11196) {
        if (second == 8 || second == 108)
            return image_type_XYZ_colour_reduced;
        if (second == 24 || second == 124)
            return image_type_XYZ_full_colour;
    }
    if (first == 120968) {
        if (second == 8)
            return image_type_generic_8;
        if (second == 24)
            return image_type_generic_24;
    }
    return 0;
}

// Mitsubishi print file, then the XWD and Targa headers; 0 to go on with FITS.
std::uint32_t detect_printer_XWD_Targa(const signature_bytes& b) {
    if (b.starts_with({0x11, 0x1B, 'Z', 0x1B, '&'}))
        return b.starts_with({0x11, 0x1B, 'Z', 0x1B, '&', 'O', '1'}) ? image_type_S3600_30 : 0;
    // XWD and Targa both need 8 bytes read, with bytes 4 to 6 zero.
    if (!b.has(8) || b.at(4) != 0 || b.at(5) != 0 || b.at(6) != 0)
        return 0;
    // Bytes 0, 0, 2, 0 with byte 7 zero give 37. Byte 7 equal to 7 gives 38 with or without that
    // start.
    if (b.starts_with({0, 0, 2, 0})) {
        if (b.at(7) == 0)
            return 37;
        return b.at(7) == 7 ? 38 : 0;
    }
    return b.at(7) == 7 ? 38 : 0;
}

std::uint32_t detect_by_signature(const signature_bytes& b) {
    if (b.text_matches("GIF87a"))
        return 6;
    if (b.text_matches("GIF89a"))
        return 7;
    if (b.text_matches("VIEW"))
        return 9;
    if (b.text_matches("WEIV"))
        return 10;
    for (std::uint32_t n = 1; n <= 6; ++n) {
        // Builds "P1" to "P6". Example: n = 3 gives "P3" and type 14.
        const char pbm[] = {'P', static_cast<char>('0' + n), '\0'};
        if (b.text_matches(pbm))
            return 11 + n;
    }
    if (b.text_matches("/* XPM */"))
        return 18;
    if (b.text_matches("#define"))
        return 20;
    if (b.text_matches("/*"))
        return 21;
    // Bytes 1 and 3 are compared with their top bit masked off, so either value of that bit
    // matches.
    if (b.has(4) && b.at(0) == 0x59 && (b.at(1) & 0x7F) == 0x26 && b.at(2) == 0x6A &&
        (b.at(3) & 0x7F) == 0x15)
        return 22;
    if (b.text_matches("BM"))
        return image_type_BMP;
    if (b.starts_with({0x52, 0xCC}))
        return 23;
    if (b.starts_with({0x01, 0xDA}) || b.starts_with({0xDA, 0x01})) {
        // Fewer than 3 bytes ends detection with 0 and skips every later check. A zero third byte
        // gives 25, anything else 26.
        if (!b.has(3))
            return 0;
        return b.at(2) == 0 ? image_type_IRIS_bitmap : image_type_IRIS_RLE;
    }
    if (b.starts_with({0x1F, 0x9D}))
        return 27;
    if (b.starts_with({0x1F, 0x8B}))
        return 28;
    // Example: bytes 0x0A then 3 give 33, the "PCX (3)" row.
    if (b.has(2) && b.at(0) == 0x0A && b.at(1) <= 5)
        return 30 + b.at(1);
    // Needs "FORM" at offset 0 and "ILBM" at offset 8.
    if (b.text_matches("FORM") && b.text_matches("ILBM", 8))
        return 36;
    if (const std::uint32_t type = detect_printer_XWD_Targa(b); type != 0)
        return type;
    // FITS needs "SIMPLE  " and byte 29 equal to 'T', with all 30 bytes read.
    if (b.text_matches("SIMPLE  ") && b.at(29) == 'T' && b.has(30))
        return 39;
    if (b.starts_with({0xFF, 0xD8, 0xFF}))
        return 40;
    if (b.text_matches("MM"))
        return 42;
    if (b.text_matches("II"))
        return 43;
    if (b.text_matches("NJPL1I00"))
        return 45;
    // These two signatures are looked for at offset 2, not at the start.
    if (b.text_matches("NJPL1I", 2))
        return 46;
    if (b.text_matches("CCSD3ZF"))
        return 47;
    if (b.text_matches("CCSD3Z", 2))
        return 48;
    if (b.text_matches("LBLSIZE="))
        return 49;
    if (b.text_matches("%!"))
        return 50;
    // A leading byte 0x04 before "%!" gives 51, while "%!" at the start gives 50.
    if (b.has(1) && b.at(0) == 0x04 && b.text_matches("%!", 1))
        return 51;
    return 0;
}

} // namespace

// Numeric headers are tried first, so a generic or XYZ header wins over any text signature.
std::uint32_t image__detect_type_of_bytes(std::span<const std::uint8_t> bytes) {
    const signature_bytes b(bytes);
    if (const std::uint32_t type = detect_by_numbers(b); type != 0)
        return type;
    return detect_by_signature(b);
}

// A short read passes only the bytes obtained. The stream's position moves past them.
std::uint32_t image__detect_type_of_stream(file_stream& stream) {
    if (!stream.is_open())
        return 0;
    std::array<std::uint8_t, image_type_signature_bytes> bytes{};
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), stream.handle());
    return image__detect_type_of_bytes(std::span<const std::uint8_t>(bytes.data(), got));
}

// A blank or empty name gives 0 before any open. Only the exists flag from file__open_flags is
// used here.
std::uint32_t image__detect_type(std::string_view file_name) {
    if (std::all_of(file_name.begin(), file_name.end(),
                    [](char c) { return std::isspace(static_cast<unsigned char>(c)); }))
        return 0;
    bool writable = false, exists = false;
    file_stream stream = file__open_flags(file_name, writable, exists);
    if (!exists)
        return 0;
    return image__detect_type_of_stream(stream);
}

std::string image__type_name(std::uint32_t type, bool long_form) {
    return long_form ? row(type).long_name : row(type).short_name;
}

std::string image__type_display_name(std::uint32_t type) {
    std::string name;
    // A blank is kept only after a non-blank, so runs collapse to one and leading blanks drop.
    // Example: "XYZ        (Full Colour)" gives "XYZ (Full Colour)".
    for (const char* c = row(type).long_name; *c != '\0'; ++c)
        if (*c != ' ' || (!name.empty() && name.back() != ' '))
            name += *c;
    return name;
}

std::optional<std::string> image__type_extension(std::uint32_t type) {
    const char* extension = row(type).extension;
    if (extension == nullptr)
        return std::nullopt;
    return std::string(extension);
}

bool image__has_type_extension(std::string_view name, std::uint32_t type) {
    const char* extension = row(type).extension;
    if (extension == nullptr)
        return false;
    const std::size_t n = std::strlen(extension);
    // The name must be longer than the extension, with '.' just before it. Example: "photo.GIF"
    // with type 5 is true, and "gif" alone is false.
    return name.size() > n && name[name.size() - n - 1] == '.' &&
           same_ignoring_case(name.substr(name.size() - n), extension);
}

std::string image__name_with_extension(std::string_view name, std::uint32_t type) {
    const char* extension = row(type).extension;
    // Example: "photo" with type 52 gives "photo.bmp", while "photo.BMP" stays unchanged.
    if (extension == nullptr || image__has_type_extension(name, type))
        return std::string(name);
    return std::string(name) + "." + extension;
}

std::uint32_t image__type_from_keyword(std::string_view text) {
    const std::string_view cut = text.substr(0, std::min<std::size_t>(text.size(), 15));
    // A whole-word, case-insensitive comparison, where the first entry in table order wins.
    for (const keyword_type& k : keywords)
        if (same_ignoring_case(cut, k.keyword))
            return k.type;
    return 0;
}

std::span<const char* const> image__keyword_list() {
    return keyword_list;
}

std::uint32_t image__type_family(std::uint32_t type) {
    // Row 0 gives family 0 for type 0 and for any type above 60.
    return row(type).family;
}

bool image__is_family_type(std::uint32_t type) {
    // The listed types are those whose table row names their own number as family. The list must
    // change with the table's family column.
    switch (type) {
    case 1:
    case 4:
    case 5:
    case 8:
    case 11:
    case 18:
    case 19:
    case 22:
    case 23:
    case 24:
    case 27:
    case 28:
    case 29:
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
    case 41:
    case 44:
    case 52:
    case 57:
    case 60:
        return true;
    default:
        return false;
    }
}

bool image__can_read(std::uint32_t type) {
    // Readable types are 1 to 4, 24 to 26 and 52 to 60.
    return (type >= 1 && type <= 4) || (type >= 24 && type <= 26) || (type >= 52 && type <= 60);
}

bool image__can_write(std::uint32_t type) {
    // Every readable type is writable except 25.
    return image__can_read(type) && type != image_type_IRIS_bitmap;
}

std::uint32_t image__preferred_import_type() {
    return preferred.import_type;
}

std::uint32_t image__preferred_export_type() {
    return preferred.export_type;
}

void image__set_preferred_import_type(std::uint32_t type) {
    // Invalid types are ignored silently, and the previous preference stays. 1 and 4 are refused
    // although readable, while 2 and 3 are accepted.
    if (type != 0 && type != image_type_XYZ && type != image_type_LCh && image__can_read(type))
        preferred.import_type = type;
}

void image__set_preferred_export_type(std::uint32_t type) {
    if (type != 0 && type != image_type_XYZ && type != image_type_LCh && image__can_write(type))
        preferred.export_type = type;
}

void image_type__reset() {
    preferred = preferred_types{};
}

std::string image__conversion_text(std::uint32_t type, bool writing) {
    // Type 25 is the only type whose text changes when writing.
    if (writing && type == image_type_IRIS_bitmap)
        return "Iris RGB Bitmap";
    return row(type).conversion_text;
}
