#pragma once

// Conversion between image files through the generic image: a reader for the source type fills
// it (convert_from), a writer for the destination type consumes it (convert_to). LCh images
// enter the hub by drawing and leave it by building an LCh object from the pixels.
//
// A format plugs in with its reader and writer in its own file pair, called from one case of
// convert_from and one of convert_to; every type without a case answers the warning
// "<type> Image Format not yet supported" and false.

#include "toolbox/image/formats/image_generic.h"
#include "toolbox/image/image_LCh.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// What every pipeline carries.
struct image_convert_options {
    std::uint32_t illuminant = 1;
    std::uint32_t observer = 1;
    // The device translation: chromatic adaptation, out-of-gamut marking and the gamut-mode code
    // (2 marks out-of-gamut colours, 5 does not).
    bool chromatic_adaptation = false;
    bool marking = false;
    std::uint32_t render_mode = 5;
    // The open option of LCh images: skip the load-time check of the stored display values.
    bool skip_rgb_check = true;
    // Device values of the background an LCh image is drawn on.
    std::array<std::uint16_t, 3> background{0, 0, 0};
};

// Detects the file's type and reads it into the generic image (replacing what it held). False,
// with a warning, when the type cannot be read or the reader fails; the image is then empty.
bool convert_from(std::string_view file_name, image_generic& image,
                  const image_convert_options& options);

// Writes the generic image as the destination type. False, with a warning, when the type cannot
// be written or the writer fails; a failed writer leaves no file behind.
bool convert_to(const image_generic& image, std::string_view file_name, std::uint32_t type,
                const image_convert_options& options);

// ---- Pipelines --------------------------------------------------------------------------------

// Generic image to LCh image: builds one object from the pixels, saves it under the destination
// name and opens it again. With no destination name the file is temporary (removed again, the
// image keeps no file name) unless `keep_file` asks for a file, which the warning
// "LCh file requested but no name gaven" refuses. None when the image is empty or building fails.
std::optional<LCh_image> image__convert(const image_generic& image,
                                        std::optional<std::string_view> destination, bool keep_file,
                                        const image_convert_options& options);

// File to LCh image. An LCh file is opened (and saved under the destination name when `write`
// asks for it); any other type is read into a generic image and converted by image__convert.
std::optional<LCh_image> image__open_as_LCh(std::string_view source,
                                            std::optional<std::string_view> destination, bool write,
                                            const image_convert_options& options);

// LCh image to file: type 4 saves the image (under the name, or its own when the name is empty);
// any other type draws it into a generic image and writes that.
bool image__convert_LCh_image(LCh_image& image, std::string_view destination, std::uint32_t type,
                              const image_convert_options& options);

// File to file through the generic image.
bool image__convert_file(std::string_view source, std::string_view destination, std::uint32_t type,
                         const image_convert_options& options);
