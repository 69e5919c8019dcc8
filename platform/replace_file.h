#pragma once

// Files that replace other files only once they are complete: the content goes to a fresh file
// created exclusively beside the target, and a rename puts it in place in one step. Two writers
// of one target each get their own temporary file, so the target always holds one whole version.

#include "platform/com_types.h"

#include <string>
#include <string_view>

// A target that is a symbolic link stands for the file it links to: that file is replaced (the
// temporary file made in its folder) and the link stays.

// Creates a new empty file under a random hidden name in the target's folder, exclusively (a
// link planted at that name is never followed), with the target's permission bits when it
// exists and 0666 less the umask otherwise. The file is removed if the process is interrupted
// (interrupt_cleanup.h) before it is committed or discarded. Answers its descriptor and sets
// `temporary`; -1 when the target exists and is not a regular file, or when no file can be created
// there.
QUASPECT_PLATFORM_API int replace_file__create_temporary(const std::string& target,
                                                         std::string& temporary);

// Closes the descriptor (unless it is -1) and removes the temporary file: the replacement is
// abandoned.
QUASPECT_PLATFORM_API void replace_file__discard(int fd, const std::string& temporary);

// Whether the target may be replaced: it is missing or a regular file (not a device, a
// directory, a pipe or a socket).
QUASPECT_PLATFORM_API bool replace_file__replaceable(const std::string& target);

// Syncs and closes the temporary file's descriptor and renames it over the target; false (the
// temporary file removed, the target as it was) when any step fails or the target has meanwhile
// become something other than a regular file.
QUASPECT_PLATFORM_API bool replace_file__commit(int fd, const std::string& temporary,
                                                const std::string& target);

// The whole of `content` as the target's new content; false when the target is left as it was.
QUASPECT_PLATFORM_API bool replace_file__write(const std::string& target, std::string_view content);
