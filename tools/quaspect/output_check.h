#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// Checks of a command's output file before any work is done, so that a slip on the command line
// never replaces an input or gives a file a content its name denies. Each tells the reason on
// standard error when it answers false.

// Whether the output is a file other than every input: a name that reaches the same file (the
// same device and inode, through a link or another spelling of the path) is refused.
bool output_check__not_an_input(const std::string& output,
                                std::initializer_list<std::string_view> inputs);

// Whether the output's extension fits the format the command writes: an extension that names
// another format this system reads or writes is refused; `extensions` are the ones of the written
// format (letter case ignored). A name without extension, or with one nothing here knows, is
// taken as the user's choice.
bool output_check__extension(const std::string& output,
                             std::initializer_list<std::string_view> extensions,
                             std::string_view format_name);
