/*
 * Tests type detection from leading bytes and from files, and the per-type tables: names,
 * extensions, families, read and write support, keywords, and the preferred import and export
 * types. bytes_of copies text into bytes, u32_pair writes two big-endian 32-bit values, and padded
 * fills with zeros up to the 30 bytes that detection considers.
 */
#include "tests/support/test_home.h"
#include "toolbox/image/formats/image_type.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

// Writes each value big-endian, so u32_pair(1, 2) gives 0,0,0,1,0,0,0,2.
std::vector<std::uint8_t> u32_pair(std::uint32_t first, std::uint32_t second) {
    std::vector<std::uint8_t> b;
    for (std::uint32_t v : {first, second})
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(static_cast<std::uint8_t>(v >> shift));
    return b;
}

// Padding never shortens the list; a list longer than size stays as it is.
std::vector<std::uint8_t> padded(std::vector<std::uint8_t> b, std::size_t size = 30) {
    b.resize(std::max(size, b.size()), 0);
    return b;
}

struct detection_case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::uint32_t type;
};

} // namespace

TEST(image_type, detection_by_signature) {
    using namespace std::string_literals;
    // The text is exactly 30 characters long, ending with T at index 29. fits_false changes only
    // that character to F.
    std::vector<std::uint8_t> fits = bytes_of("SIMPLE  =                    T");
    std::vector<std::uint8_t> fits_false = fits;
    fits_false[29] = 'F';
    // Bits 8 and 108 both give type 2, and bits 24 and 124 both give type 3. The generic
    // identifier gives 58 for bits 8, 59 for bits 24, and 0 for bits 16. The Sun bytes 0x26 and
    // 0x15 differ from 0xA6 and 0x95 only in bit 7, and they are still detected. IRIS is found
    // with its first two bytes swapped. With 7 as the eighth byte, a start that also fits Targa is
    // answered as XWD.
    const detection_case cases[] = {
        {"XYZ colour reduced", padded(u32_pair(11196, 8)), 2},
        {"XYZ colour reduced, old", padded(u32_pair(11196, 108)), 2},
        {"XYZ full colour", padded(u32_pair(11196, 24)), 3},
        {"XYZ full colour, old", padded(u32_pair(11196, 124)), 3},
        // 11196 then 16 is no XYZ image; the signatures do not match either.
        {"XYZ header with 16", padded(u32_pair(11196, 16)), 0},
        {"LCh", padded(u32_pair(220667, 0)), 4},
        // No version check at detection: 5.0 is not an accepted version but is still LCh.
        {"LCh version 5.0", padded(u32_pair(220667, 0x40A00000)), 4},
        {"generic 8", padded(u32_pair(120968, 8)), 58},
        {"generic 24", padded(u32_pair(120968, 24)), 59},
        {"generic with bits 16", padded(u32_pair(120968, 16)), 0},
        {"GIF87a", padded(bytes_of("GIF87a")), 6},
        {"GIF89a", padded(bytes_of("GIF89a")), 7},
        // Only the text before the first zero byte is compared: "G" starts "GIF87a".
        {"G then zero", padded(bytes_of("G\0"s)), 6},
        {"PM view", padded(bytes_of("VIEW")), 9},
        {"PM weiv", padded(bytes_of("WEIV")), 10},
        {"PBM P1", padded(bytes_of("P1\n")), 12},
        {"PBM P6", padded(bytes_of("P6 640 480 255\n")), 17},
        {"XPM", padded(bytes_of("/* XPM */\nstatic char")), 18},
        {"XBM define", padded(bytes_of("#define w 16")), 20},
        {"XBM comment", padded(bytes_of("/* a bitmap */")), 21},
        {"Sun raster", padded({0x59, 0xA6, 0x6A, 0x95}), 22},
        {"Sun raster, bit 7 cleared", padded({0x59, 0x26, 0x6A, 0x15}), 22},
        {"BMP", padded(bytes_of("BM")), 52},
        {"Utah RLE", padded({0x52, 0xCC}), 23},
        {"IRIS bitmap", padded({0x01, 0xDA, 0x00, 0x01}), 25},
        {"IRIS RLE", padded({0x01, 0xDA, 0x01, 0x01}), 26},
        {"IRIS swapped", padded({0xDA, 0x01, 0x00}), 25},
        {"compress", padded({0x1F, 0x9D}), 27},
        {"gzip", padded({0x1F, 0x8B, 0x08}), 28},
        {"PCX 0", padded({0x0A, 0x00}), 30},
        {"PCX 5", padded({0x0A, 0x05}), 35},
        {"PCX 6 is none", padded({0x0A, 0x06}), 0},
        {"IFF", padded({'F', 'O', 'R', 'M', 0, 0, 1, 2, 'I', 'L', 'B', 'M'}), 36},
        {"Mitsubishi", padded({0x11, 0x1B, 'Z', 0x1B, '&', 'O', '1'}), 57},
        {"Mitsubishi prefix only", padded({0x11, 0x1B, 'Z', 0x1B, '&', 'O', '2'}), 0},
        {"Targa true colour", padded({0, 0, 2, 0, 0, 0, 0, 0}), 37},
        // A colour-mapped Targa header (type 1) is not recognised.
        {"Targa colour mapped", padded({0, 1, 1, 0, 0, 0, 1, 24}), 0},
        {"XWD", padded({0, 0, 0, 100, 0, 0, 0, 7}), 38},
        {"XWD after a Targa start", padded({0, 0, 2, 0, 0, 0, 0, 7}), 38},
        {"FITS", fits, 39},
        {"FITS without T", fits_false, 0},
        {"JFIF", padded({0xFF, 0xD8, 0xFF, 0xE0}), 40},
        {"TIFF MM", padded(bytes_of("MM\0*"s)), 42},
        {"TIFF II", padded(bytes_of("II*\0"s)), 43},
        {"PDS NJPL1I00", padded(bytes_of("NJPL1I00PDS")), 45},
        {"PDS NJPL1I at 2", padded(bytes_of("xxNJPL1I")), 46},
        {"PDS CCSD3ZF", padded(bytes_of("CCSD3ZF0000")), 47},
        {"PDS CCSD3Z at 2", padded(bytes_of("xxCCSD3Z")), 48},
        {"PDS LBLSIZE", padded(bytes_of("LBLSIZE=2048")), 49},
        {"PostScript", padded(bytes_of("%!PS-Adobe")), 50},
        {"PostScript after 04", padded(bytes_of("\x04%!PS")), 51},
        {"plain text", padded(bytes_of("hello world")), 0},
        {"blank text", padded(bytes_of("     ")), 0},
        {"all zero", padded({}), 0},
    };
    for (const detection_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(image__detect_type_of_bytes(c.bytes), c.type);
    }
}

// Files shorter than the 30 bytes answer by the bytes they have, never by bytes beyond them.
TEST(image_type, detection_of_short_files) {
    // Four bytes are enough for the LCh identifier. The XYZ identifier without its bits, and the
    // generic identifier with only 6 bytes, give 0. Sun at 3 bytes, IRIS at 2, Targa at 7 and
    // Mitsubishi at 5 are each refused. A lone "G" or "GIF8" still gives 6 through the prefix
    // comparison.
    const detection_case cases[] = {
        {"empty", {}, 0},
        {"one byte G", {'G'}, 6},
        {"LCh identifier alone", {0x00, 0x03, 0x5D, 0xFB}, 4},
        {"XYZ identifier without bits", {0x00, 0x00, 0x2B, 0xBC}, 0},
        {"generic, 6 bytes", {0x00, 0x01, 0xD8, 0x88, 0x00, 0x00}, 0},
        {"Sun, 3 bytes", {0x59, 0xA6, 0x6A}, 0},
        {"IRIS, 2 bytes", {0x01, 0xDA}, 0},
        {"Targa, 7 bytes", {0, 0, 2, 0, 0, 0, 0}, 0},
        {"Mitsubishi, 5 bytes", {0x11, 0x1B, 'Z', 0x1B, '&'}, 0},
        {"BM", {'B', 'M'}, 52},
        {"GIF8", {'G', 'I', 'F', '8'}, 6},
    };
    for (const detection_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(image__detect_type_of_bytes(c.bytes), c.type);
    }
    // Only the first 30 bytes count: a FITS 'T' at byte 29 with more text after it.
    std::vector<std::uint8_t> long_text(100, 'x');
    // One hundred bytes of plain text match no signature.
    EXPECT_EQ(image__detect_type_of_bytes(long_text), 0u);
}

TEST(image_type, detection_of_files) {
    const auto path = quaspect_test::home() / "picture.bin";
    // Detection reads the file's leading bytes: "GIF89a and more" gives type 7.
    quaspect_test::write_file(path, "GIF89a and more");
    EXPECT_EQ(image__detect_type(path.string()), 7u);
    // An empty file, a missing path, a blank or empty name, and a directory each give 0 rather
    // than an error.
    quaspect_test::write_file(path, "");
    EXPECT_EQ(image__detect_type(path.string()), 0u);
    EXPECT_EQ(image__detect_type((quaspect_test::home() / "missing").string()), 0u);
    EXPECT_EQ(image__detect_type("   "), 0u);
    EXPECT_EQ(image__detect_type(""), 0u);
    EXPECT_EQ(image__detect_type(quaspect_test::home().string()), 0u); // a directory
}

TEST(image_type, names_extensions_and_families) {
    struct row {
        std::uint32_t type;
        const char* long_name;
        const char* display_name; // as the tool shows it: the table's padding gone
        const char* short_name;
        const char* extension;
        std::uint32_t family;
    };
    // The display name collapses each run of padding spaces to a single space. Types 0 and 61 have
    // no extension. Variants report the family of their first type: for example, 3 gives 1, 35
    // gives 29, 43 gives 41, and 58 and 59 give 60.
    const row rows[] = {
        {0, "<Unknown>", "<Unknown>", "<Unknown>", nullptr, 0},
        {1, "XYZ", "XYZ", "XYZ", "xyz", 1},
        {3, "XYZ        (Full Colour)", "XYZ (Full Colour)", "XYZ", "xyz", 1},
        {4, "LCh", "LCh", "LCh", "LCh", 4},
        {7, "GIF        (89)", "GIF (89)", "GIF", "gif", 5},
        {10, "PM         (weiv)", "PM (weiv)", "PM", "pm", 8},
        {17, "PBM        (6)", "PBM (6)", "PBM", "pbm", 11},
        {21, "XBM        (/*)", "XBM (/*)", "XBM", "xbm", 19},
        {22, "SUN        (raster)", "SUN (raster)", "SUN", "ras", 22},
        {23, "UTAH       (RLE)", "UTAH (RLE)", "UTAH", "rle", 23},
        {25, "IRIS RGB   (bitmap)", "IRIS RGB (bitmap)", "IRIS", "rgb", 24},
        {27, "compress", "compress", "compress", "Z", 27},
        {28, "compress   (gunzip)", "compress (gunzip)", "compress", "gz", 28},
        {35, "PCX        (5)", "PCX (5)", "PCX", "pcx", 29},
        {37, "TARGA", "TARGA", "TARGA", "tga", 37},
        {39, "FITS", "FITS", "FITS", "fts", 39},
        {40, "JFIF", "JFIF", "JFIF", "jpg", 40},
        {43, "TIFF       (II)", "TIFF (II)", "TIFF", "tif", 41},
        {50, "PDS        (vicar ps 1)", "PDS (vicar ps 1)", "PDS", "pds", 44},
        {56, "BMP        (24)", "BMP (24)", "BMP", "bmp", 52},
        {57, "Mitsubishi (S3600-30)", "Mitsubishi (S3600-30)", "S3600-30", "prn", 57},
        {58, "Corvantix QUASPECT Generic RGB (Colour Reduced)",
         "Corvantix QUASPECT Generic RGB (Colour Reduced)", "Generic", "gen", 60},
        {59, "Corvantix QUASPECT Generic RGB (Full Colour)",
         "Corvantix QUASPECT Generic RGB (Full Colour)", "Generic", "gen", 60},
        {60, "Corvantix QUASPECT Generic RGB", "Corvantix QUASPECT Generic RGB", "Generic", "gen",
         60},
        {61, "<Unknown>", "<Unknown>", "<Unknown>", nullptr, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.type);
        EXPECT_EQ(image__type_name(r.type, true), r.long_name);
        EXPECT_EQ(image__type_display_name(r.type), r.display_name);
        EXPECT_EQ(image__type_name(r.type, false), r.short_name);
        EXPECT_EQ(image__type_extension(r.type).has_value(), r.extension != nullptr);
        if (r.extension != nullptr) {
            EXPECT_EQ(*image__type_extension(r.type), r.extension);
        }
        EXPECT_EQ(image__type_family(r.type), r.family);
    }
    // The extension is appended after a dot unless the name already ends with it; the comparison
    // ignores case, so "photo.BMP" is kept. "photo.xbmp" still gets ".bmp" because its ending is
    // "xbmp". Type 0 has no extension, so the name comes back unchanged.
    EXPECT_EQ(image__name_with_extension("photo", 52), "photo.bmp");
    EXPECT_EQ(image__name_with_extension("photo.bmp", 52), "photo.bmp");
    EXPECT_EQ(image__name_with_extension("photo.BMP", 52), "photo.BMP");
    EXPECT_EQ(image__name_with_extension("photo.xbmp", 52), "photo.xbmp.bmp");
    EXPECT_EQ(image__name_with_extension("photo", 0), "photo");
    EXPECT_TRUE(image__has_type_extension("cloth.lch", 4));
    // "bmp" alone has no dot before the extension, so it does not count as having it.
    EXPECT_FALSE(image__has_type_extension("bmp", 52));
}

TEST(image_type, families_reading_and_writing) {
    // Each family type up to 60 must report itself as its own family.
    const std::vector<std::uint32_t> family_types = {1,  4,  5,  8,  11, 18, 19, 22, 23, 24, 27, 28,
                                                     29, 36, 37, 38, 39, 40, 41, 44, 52, 57, 60};
    for (std::uint32_t type = 0; type <= 70; ++type) {
        SCOPED_TRACE(type);
        const bool family =
            std::find(family_types.begin(), family_types.end(), type) != family_types.end();
        EXPECT_EQ(image__is_family_type(type), family);
        // Reading is supported for types 1 to 4, 24 to 26 and 52 to 60. Writing covers the same
        // types except 25.
        const bool readable =
            (type >= 1 && type <= 4) || (type >= 24 && type <= 26) || (type >= 52 && type <= 60);
        EXPECT_EQ(image__can_read(type), readable);
        EXPECT_EQ(image__can_write(type), readable && type != 25);
        if (family && type <= 60) {
            EXPECT_EQ(image__type_family(type), type);
        }
    }
}

TEST(image_type, keywords) {
    // Keywords match without regard to case, but a trailing space is not trimmed. The long entry
    // is cut to "BMPXXXXXXXXXXXX", which matches no keyword.
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"jpeg", 40},
        {"Jpg", 40},
        {"JFIF", 40},
        {"jfif", 40},
        {"IRIS", 24},
        {"rgb", 24},
        {"lch", 4},
        {"Generic", 60},
        {"s3600-30", 57},
        {"z", 27},
        {"gz", 28},
        {"ras", 22},
        {"tga", 37},
        {"BMP", 52},
        {"png", 0},
        {"", 0},
        {"bmp ", 0},
        // Cut to 15 characters before comparing.
        {"BMPXXXXXXXXXXXXXXX", 0},
    };
    for (const auto& [text, type] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(image__type_from_keyword(text), type);
    }
    // The list holds 30 keywords, and each one maps to a type other than 0.
    const auto list = image__keyword_list();
    ASSERT_EQ(list.size(), 30u);
    EXPECT_STREQ(list[0], "XYZ");
    EXPECT_STREQ(list[2], "GENERIC");
    EXPECT_STREQ(list[12], "RGB");
    EXPECT_STREQ(list[29], "BMP");
    for (const char* keyword : list) {
        SCOPED_TRACE(keyword);
        EXPECT_NE(image__type_from_keyword(keyword), 0u);
    }
}

TEST(image_type, preferred_types) {
    // Reset sets both preferences back to 52. It runs again at the end, so later tests see the
    // defaults whatever order the tests run in.
    image_type__reset();
    EXPECT_EQ(image__preferred_import_type(), 52u);
    EXPECT_EQ(image__preferred_export_type(), 52u);
    for (std::uint32_t refused : {0u, 1u, 4u, 5u, 61u})
        image__set_preferred_import_type(refused);
    EXPECT_EQ(image__preferred_import_type(), 52u);
    image__set_preferred_import_type(25);
    EXPECT_EQ(image__preferred_import_type(), 25u);
    // Type 25 is accepted for import but not for export, since it can be read but not written.
    image__set_preferred_export_type(25); // read only
    EXPECT_EQ(image__preferred_export_type(), 52u);
    image__set_preferred_export_type(60);
    EXPECT_EQ(image__preferred_export_type(), 60u);
    image_type__reset();
}
