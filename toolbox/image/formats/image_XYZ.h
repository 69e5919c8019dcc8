#pragma once

// The XYZ image file: pixels stored device-independently as CIE XYZ under a stated illuminant and
// observer, either one triple per pixel (full colour, version 124) or colour indices with a
// 256-entry XYZ map (colour reduced, version 108), both run-length encoded. Versions 8 and 24 are
// older files of the same two kinds, without the illuminant and observer.
//
// Layout (big-endian, 512-byte header):
//   u32 id 11196, u32 version, u32 original format, u32 width, u32 height,
//   u32 original name length (with its zero), u32 body size (bytes of the records),
//   original name (476 bytes; 484 in versions 8 and 24), u32 illuminant, u32 observer
//   body: records; b = 1..128 then b values (literal), b = 129..255 then one value repeated
//         b - 128 times, b = 0 nothing; a value is an X, Y, Z triple of f32 (full colour) or an
//         index byte (colour reduced), followed in the colour-reduced form by 256 X, Y, Z entries
//   string: the file name of the generic image the file was written from

#include "toolbox/image/formats/image_convert.h"
#include "toolbox/image/formats/image_generic.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::uint32_t image_XYZ_id = 11196;
inline constexpr std::uint32_t image_XYZ_colour_reduced = 108;
inline constexpr std::uint32_t image_XYZ_full_colour = 124;
inline constexpr std::uint32_t image_XYZ_old_colour_reduced = 8;
inline constexpr std::uint32_t image_XYZ_old_full_colour = 24;
inline constexpr std::size_t image_XYZ_header_bytes = 512;
inline constexpr std::size_t image_XYZ_name_bytes = 476;
inline constexpr std::size_t image_XYZ_old_name_bytes = 484;

struct image_XYZ_header {
    std::uint32_t id = image_XYZ_id;
    std::uint32_t version = image_XYZ_full_colour; // old versions read as 108 and 124
    std::uint32_t original_format = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t original_name_length = 0;
    std::uint32_t body_size = 0;
    std::string original_name;
    std::uint32_t illuminant = 1; // 1 in old versions
    std::uint32_t observer = 1;   // likewise

    bool operator==(const image_XYZ_header&) const = default;
};

// The file exists, is a regular file and starts with 11196.
bool image_XYZ__is_valid_file(std::string_view file_name);

// Reads the header from the start of the stream in either layout; the old versions answer 108 or
// 124 with illuminant 1 and observer 1. A version other than 8, 24, 108 and 124 raises
// "Unknown image version" under read_XYZ_header.
image_XYZ_header read_XYZ_header(file_stream& stream);

// The header, or with `body` also the body_size bytes of the records, which must all be in the
// file. A file that is not an XYZ image raises "File is not a valid XYZ image" under
// read_image_XYZ.
image_XYZ_header read_image_XYZ(std::string_view file_name);
image_XYZ_header read_image_XYZ(std::string_view file_name, std::vector<std::uint8_t>& body);

// Header queries.
std::string image_XYZ__original_name(std::string_view file_name);
std::uint32_t image_XYZ__original_format(std::string_view file_name);
// Every header field, one "name: value" line each.
std::string image_XYZ__describe_header(const image_XYZ_header& header);

// Reads an XYZ file into the generic image, each stored XYZ (under the file's illuminant and
// observer) translated once to device RGB with the options' device arguments. False, with a
// warning naming the file, for a file that is not an XYZ image, an illuminant or observer the
// Framework does not know, or a body that is damaged (records past the pixels, data ending
// early, sizes the file cannot hold); the image is then empty.
bool image_XYZ__build_image_generic(std::string_view file_name, image_generic& image,
                                    const image_convert_options& options);
// The same from an open stream (named in the warnings by its path).
bool image_XYZ__read_generic(file_stream& stream, image_generic& image,
                             const image_convert_options& options);

// Writes the generic image as an XYZ file: `requested_kind` 2 colour reduced, 3 full colour,
// 1 the image's own depth. The image is not changed (a copy is reduced or expanded). Each
// distinct device colour is translated once to XYZ under the options' illuminant and observer.
// False, leaving no file behind and the old one as it was, on any failure.
bool image_XYZ__build_from_image_generic(const image_generic& image, std::string_view source_name,
                                         std::string_view file_name, std::uint32_t source_type,
                                         std::uint32_t requested_kind,
                                         const image_convert_options& options);

// "XYZ to LCh" for 1, "XYZ to RGB" for 2 and 3, else "XYZ to Unknown".
std::string image_XYZ__conversion_name(std::uint32_t type);

// An XYZ file as an LCh image, through the generic image; saved under `destination` when given.
std::optional<LCh_image> image_XYZ__to_LCh(std::string_view file_name,
                                           std::optional<std::string_view> destination,
                                           const image_convert_options& options);
