/*
 * Asks dladdr which loaded file holds the address and canonicalises its name, keeping the raw name
 * if that fails.
 */
#include "platform/module_path.h"

#include <dlfcn.h>
#include <filesystem>

std::string module_path_of(const void* address) {
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || !info.dli_fname)
        return {};
    std::error_code ec;
    const auto path = std::filesystem::canonical(info.dli_fname, ec);
    return ec ? std::string(info.dli_fname) : path.string();
}
