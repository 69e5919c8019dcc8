// Every colour-file reader through the dispatcher. The first byte picks the file's extension (its
// value modulo 6: col, qtx, dat, lsp, exp, crv; its top bit asks for the first colour only); the
// other bytes are the file. An 'exp' file holds the data up to the first zero byte and its "exq"
// field list after it (the writer's field list when there is no zero byte).

#include "fuzz/fuzz_support.h"
#include "toolbox/files/colour_file.h"
#include "toolbox/foundation/error.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr const char* extensions[] = {"col", "qtx", "dat", "lsp", "exp", "crv"};
constexpr std::string_view written_fields =
    "[Fields]\r\nColorSample= Label, ModiTime, RefTrans, Gloss85, Gloss60, Gloss20, SurfReflec, "
    "SaundIntern, SaundExtern, SpefoParms, SpecDescr, Spectrum\r\n";

void write(const std::string& path, std::string_view bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        std::abort();
    std::fclose(file);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support__prepare_home();
    fuzz_support__read_curve_specifications();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string home = std::getenv("QUASPECT_HOME");
    const char* extension = extensions[data[0] % 6];
    const bool first_only = (data[0] & 0x80) != 0;
    std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string path = home + "/input." + extension;
    if (std::string_view(extension) == "exp") {
        const std::size_t zero = file.find('\0');
        write(home + "/input.exq",
              zero == std::string_view::npos ? written_fields : file.substr(zero + 1));
        file = file.substr(0, zero);
    }
    write(path, file);
    try {
        (void)colour_file__is_colour_file(path);
        (void)colour_file__describe(path);
        (void)colour_file__read(path, first_only);
    } catch (const E_tanagrin_exception&) {
    }
    return 0;
}
