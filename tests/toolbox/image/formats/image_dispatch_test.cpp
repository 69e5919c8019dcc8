// The dispatch of convert_from and convert_to: which types reach a reader or writer, and the
// exact warnings of the types that are recognised but not converted.

#include "tests/support/test_home.h"
#include "toolbox/image/formats/image_convert.h"
#include "toolbox/image/formats/image_type.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds the exact stdout text that a warning is expected to print: a leading newline, the
// function name in brackets, the message in single quotes, then a full stop and a newline. Every
// case compares against this whole string, so any change to the warning layout fails them all.
std::string warning_text(const std::string& function, const std::string& message) {
    return "\n***** WARNING: [" + function + "]: '" + message + "'.\n";
}

// One type that detection recognises but that has no reader or writer. leading_bytes becomes the
// whole file so that detection answers with type. reading and writing hold the two expected
// messages, which differ only for type 21.
struct unsupported_case {
    std::uint32_t type;
    std::string leading_bytes; // a file that detection answers with the type
    std::string reading;       // the warning of convert_from
    std::string writing;       // the warning of convert_to
};

} // namespace

TEST(image_dispatch, types_without_a_format_warn_exactly) {
    using namespace std::string_literals;
    // Types 36 and 37 use the s suffix because their bytes contain zeros, and a plain string
    // literal would stop at the first of them.
    const unsupported_case cases[] = {
        {0, "nothing known here", "Unknown Image Format not yet supported",
         "Unknown Image Format not yet supported"},
        {6, "GIF87a", "GIF 87 Image Format not yet supported",
         "GIF 87 Image Format not yet supported"},
        {9, "VIEW", "PM view Image Format not yet supported",
         "PM view Image Format not yet supported"},
        {17, "P6", "PBM 6 Image Format not yet supported", "PBM 6 Image Format not yet supported"},
        {18, "/* XPM */", "XPM Image Format not yet supported",
         "XPM Image Format not yet supported"},
        {20, "#define", "XBM define Image Format not yet supported",
         "XBM define Image Format not yet supported"},
        // Reading a "/*" file drops the word "Image"; writing that type does not.
        {21, "/* x */", "XBM slash star Format not yet supported",
         "XBM slash star Image Format not yet supported"},
        {22, "\x59\xA6\x6A\x95", "SUN Raster Image Format not yet supported",
         "SUN Raster Image Format not yet supported"},
        {23, "\x52\xCC", "Utah RLE Image Format not yet supported",
         "Utah RLE Image Format not yet supported"},
        {28, "\x1F\x8B", "Compress Gunzip Image Format not yet supported",
         "Compress Gunzip Image Format not yet supported"},
        {33, "\x0A\x03", "PCX 3 Image Format not yet supported",
         "PCX 3 Image Format not yet supported"},
        {36, "FORM\0\0\0\0ILBM"s, "IFF Image Format not yet supported",
         "IFF Image Format not yet supported"},
        {37, "\0\0\x02\0\0\0\0\0"s, "Targa Image Format not yet supported",
         "Targa Image Format not yet supported"},
        {40, "\xFF\xD8\xFF", "JFIF Image Format not yet supported",
         "JFIF Image Format not yet supported"},
        {43, "II*", "TIFF II Image Format not yet supported",
         "TIFF II Image Format not yet supported"},
        {48, "xxCCSD3Z", "PDS Vicar CCSD3Z Image Format not yet supported",
         "PDS Vicar CCSD3Z Image Format not yet supported"},
        {51, "\x04%!", "PDS Vicar 4 Image Format not yet supported",
         "PDS Vicar 4 Image Format not yet supported"},
    };
    // One valid 2 x 2 image is the source of every write attempt and the starting value of every
    // read. Because it starts full, a failed read that leaves empty pixels shows that convert_from
    // cleared the target.
    image_generic image;
    ASSERT_TRUE(image_generic__create(image, 2, 2, {1, 2, 3}));
    const auto path = quaspect_test::home() / "source";
    const std::string destination = (quaspect_test::home() / "destination").string();
    for (const unsupported_case& c : cases) {
        SCOPED_TRACE(c.type);
        quaspect_test::write_file(path, c.leading_bytes);
        // Detection is checked first, so a later failure points at the dispatch rather than at
        // recognising the file.
        ASSERT_EQ(image__detect_type(path.string()), c.type);
        // The copy starts with pixels, so the empty-pixels check below proves that a refused read
        // clears the target rather than leaving it as it was.
        image_generic read = image;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(convert_from(path.string(), read, {}));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), warning_text("convert_from", c.reading));
        EXPECT_TRUE(read.pixels.empty());

        testing::internal::CaptureStdout();
        EXPECT_FALSE(convert_to(image, destination, c.type, {}));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), warning_text("convert_to", c.writing));
        // A refused write must not create the destination file at all, not even an empty one.
        EXPECT_FALSE(std::filesystem::exists(destination));
    }
    // Type 61 lies past every listed type. The writer answers it with the same unknown-format
    // message as type 0.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(convert_to(image, destination, 61, {}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              warning_text("convert_to", "Unknown Image Format not yet supported"));
}

// Checks image__conversion_text for both values of its flag. Types 0 and 99 both give "Unknown",
// so types without an entry fall back to that text rather than failing.
TEST(image_dispatch, conversion_texts) {
    const std::pair<std::uint32_t, const char*> reading[] = {
        {1, "Corvantix QUASPECT XYZ"},
        {2, "Corvantix QUASPECT 8 bit XYZ"},
        {3, "Corvantix QUASPECT 24 bit XYZ"},
        {4, "Corvantix QUASPECT LCh"},
        {5, "GIF"},
        {7, "GIF 89"},
        {10, "PM weiv"},
        {11, "PBM"},
        {12, "PBM 1"},
        {19, "XBM"},
        {24, "Iris RGB"},
        {25, "Iris RGB bitmap"},
        {26, "Iris RGB RLE"},
        {27, "Compress"},
        {29, "PCX"},
        {30, "PCX 0"},
        {38, "XWD"},
        {39, "FITS"},
        {41, "TIFF"},
        {42, "TIFF MM"},
        {44, "PDS"},
        {45, "PDS Vicar NJPL1I00"},
        {46, "PDS Vicar NJPL1I"},
        {47, "PDS Vicar CCSD3ZF"},
        {49, "PDS Vicar LBLSIZE"},
        {50, "PDS Vicar 1"},
        {52, "BMP"},
        {53, "BMP 1"},
        {54, "BMP 4"},
        {55, "BMP 8"},
        {56, "BMP 24"},
        {57, "Mitsubishi S3600-30"},
        {58, "Corvantix QUASPECT Generic 8"},
        {59, "Corvantix QUASPECT Generic 24"},
        {60, "Corvantix QUASPECT Generic"},
        {0, "Unknown"},
        {99, "Unknown"},
    };
    for (const auto& [type, text] : reading) {
        SCOPED_TRACE(type);
        EXPECT_EQ(image__conversion_text(type, false), text);
        // Type 25 is the only entry whose text depends on the flag: its last word is capitalised
        // when the flag is true.
        EXPECT_EQ(image__conversion_text(type, true), type == 25 ? "Iris RGB Bitmap" : text);
    }
}
