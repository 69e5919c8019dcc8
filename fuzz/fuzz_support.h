#pragma once

// What the harnesses share: a private QUASPECT_HOME, the library parts a reader may call into,
// and a memory stream over the input.

#include "toolbox/foundation/file.h"
#include "toolbox/image/formats/image_generic.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// Points QUASPECT_HOME at a fresh directory (removed at exit) and silences standard output,
// where the library writes its messages. Once per process.
void fuzz_support__prepare_home();

// Also connects the Framework's services and devices, reads the curve specifications and starts
// synthetic reflectance and the base-colour generators: what old images need to be converted.
void fuzz_support__start_colour_library();

// Reads the curve specifications of the resources: what the text colour-file readers lay their
// curves on.
void fuzz_support__read_curve_specifications();

file_stream fuzz_support__stream(const std::uint8_t* data, std::size_t size);

// Feeds the input to an image reader: an accepted file must give a consistent image of the size
// its header announced, a refusal must leave the image untouched; anything else aborts. A
// reader's error (a damaged file reported as such) is a valid outcome.
int fuzz_support__check_image_reader(const std::uint8_t* data, std::size_t size,
                                     const std::function<bool(file_stream&, image_generic&)>& read);
