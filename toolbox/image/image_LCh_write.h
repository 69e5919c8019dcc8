#pragma once

// Writing LCh images: image version 7 (the current colour form of the base colours) and image
// version 6 (the older colour form that version-6 files carry). Objects are written in list order
// with their bodies in the current layout; positions are written as held.
//
// The stream forms write at the stream's current position and answer false at the first field
// that could not be written. The file-name forms write a temporary file beside the target and
// rename it over the target only when everything was written: when anything fails, a file that
// was there stays byte for byte as it was and no partial file is left. A target that exists and
// is not a regular file raises "unable to create file".

#include "toolbox/foundation/file.h"
#include "toolbox/image/image_LCh.h"

#include <string_view>

bool image_LCh__write(file_stream& stream, const LCh_image& image);
bool image_LCh__write(std::string_view file_name, const LCh_image& image);
bool image_LCh__write_version_6(file_stream& stream, const LCh_image& image);
bool image_LCh__write_version_6(std::string_view file_name, const LCh_image& image);
