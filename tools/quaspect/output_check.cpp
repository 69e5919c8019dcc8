/*
 * Guards an output path before a command writes anything. One check compares the output's device
 * and inode with each input's, so the same file reached under another name is caught. The other
 * matches the extension against the written format's own extensions and then against every
 * extension the tool knows. A nonexistent output passes the first check, and an unknown or absent
 * extension passes the second. Each prints its reason to standard error before answering false.
 */
#include "tools/quaspect/output_check.h"

#include "toolbox/foundation/path.h"
#include "toolbox/image/formats/image_type.h"

#include <cstdio>
#include <sys/stat.h>

namespace {

// Extensions of the colour files, the photos and charts beside the image types' own.
constexpr const char* other_known_extensions[] = {"col", "qtx", "dat", "lsp",  "exp",
                                                  "crv", "png", "jpg", "jpeg", "svg"};

// True when the path ends in one of the listed photo, chart or colour-file extensions, or in the
// extension of any image type numbered 1 through image_type_last; it is consulted only after the
// written format's own extensions failed to match.
bool known_extension(const std::string& path) {
    for (const char* extension : other_known_extensions)
        if (path__has_extension(path, extension))
            return true;
    for (std::uint32_t type = 1; type <= image_type_last; ++type)
        if (image__has_type_extension(path, type))
            return true;
    return false;
}

} // namespace

bool output_check__not_an_input(const std::string& output,
                                std::initializer_list<std::string_view> inputs) {
    struct stat written {};
    // An output that does not exist yet cannot be any input, so a failed stat answers true; an
    // input whose stat fails is likewise passed over.
    if (::stat(output.c_str(), &written) != 0)
        return true;
    for (std::string_view input : inputs) {
        struct stat read {};
        if (::stat(std::string(input).c_str(), &read) == 0 && read.st_dev == written.st_dev &&
            read.st_ino == written.st_ino) {
            std::fprintf(stderr,
                         "quaspect: the output %s is the input %.*s; it would be replaced by "
                         "what is read from it: name another output\n",
                         output.c_str(), static_cast<int>(input.size()), input.data());
            return false;
        }
    }
    return true;
}

bool output_check__extension(const std::string& output,
                             std::initializer_list<std::string_view> extensions,
                             std::string_view format_name) {
    for (std::string_view extension : extensions)
        if (path__has_extension(output, extension))
            return true;
    // An extension that no format here claims, or no extension at all, is left to the user.
    if (!known_extension(output))
        return true;
    std::string extension, base;
    path__split_extension(output, base, extension);
    std::fprintf(stderr,
                 "quaspect: the output %s would hold %.*s content, but .%s names another format\n",
                 output.c_str(), static_cast<int>(format_name.size()), format_name.data(),
                 extension.c_str());
    return false;
}
