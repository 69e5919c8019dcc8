/*
 * Each variable counts only when set and non-empty; with HOME unset as well, the result is the
 * relative ./.local/share/quaspect.
 */
#include "platform/home.h"

#include <cstdlib>

std::filesystem::path quaspect_home_directory() {
    if (const char* home = std::getenv("QUASPECT_HOME"); home && *home)
        return home;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::filesystem::path(data) / "quaspect";
    const char* user_home = std::getenv("HOME");
    return std::filesystem::path(user_home ? user_home : ".") / ".local" / "share" / "quaspect";
}
