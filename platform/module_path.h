#pragma once

#include "platform/com_types.h"

#include <string>

// The absolute path of the shared module (or executable) that contains `address`; empty when
// it cannot be found.
QUASPECT_PLATFORM_API std::string module_path_of(const void* address);
