#pragma once

#include "toolbox/foundation/common_strings.h"

#include <functional>
#include <string>
#include <string_view>

// Directory helpers. A path without text (empty or only blanks) gives false or an empty result,
// never an error.

// True when the directory exists; else, when `create` is set and the directory (with every
// missing parent) can be made, true; else, when `raise` is set, the error "unable to create
// directory" [path] under check_directory_exists; else false.
bool check_directory_exists(std::string_view path, bool create, bool raise);

// The path names an existing directory (a link to one counts).
bool directory__exists(std::string_view path);
// Makes the directory and, first, every missing parent; true when it exists afterwards.
bool directory__create(std::string_view path);
// An existing directory without entries.
bool directory__is_empty(std::string_view path);
// Removes the directory with everything in it (`whole_tree`), or only when it is empty; true when
// it is gone afterwards. A root is never removed.
bool directory__remove(std::string_view path, bool whole_tree);
// Copies every entry of `from` into `to` (made when missing), subdirectories included and
// existing files replaced; true when everything was copied.
bool directory__copy(std::string_view from, std::string_view to);

// The entries of `directory` in the order the system lists them, "." and ".." never among them.
// Unless `names_only` is set, only regular files remain. A non-empty `extension_filter` keeps the
// names that end in "." + extension; a non-empty `name_filter` keeps the names that agree with it
// over the length of the shorter of the two; both compare the letters a to z as upper case. With
// `full_paths` each name is joined to the directory. A missing directory gives an empty list.
common_strings directory__list(std::string_view directory, std::string_view name_filter,
                               std::string_view extension_filter, bool names_only, bool full_paths);

// Called for the walked directory (depth 0, `exists` telling whether it is there) and then, depth
// first, for every directory below it with its nesting depth. Links to directories are not
// followed.
using directory_visitor = std::function<void(const std::string& path, bool exists, unsigned depth)>;
void directory__walk(std::string_view directory, const directory_visitor& visit);
