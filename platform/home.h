#pragma once

#include "platform/com_types.h"

#include <filesystem>

// The one place where a user's state lives: $QUASPECT_HOME, else $XDG_DATA_HOME/quaspect, else
// ~/.local/share/quaspect.
QUASPECT_PLATFORM_API std::filesystem::path quaspect_home_directory();
