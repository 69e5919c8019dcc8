/*
 * Builds and serves the table of numbered resource locations. sys_clr_env__start connects to the
 * locations service through sys_clr_env__init and reads CommonDir from the registry. It then fills
 * the table from the service's application, user and shared answers, installs resources, creates
 * the image-data location and makes the three base trees owner-writable. All state lives in one
 * process-wide environment_state, so the lookup functions answer only what the last start filled
 * in. sys_clr_env__stop drops the service again.
 */
#include "toolbox/environment/environment.h"

#include "platform/bstr.h"
#include "platform/com_runtime.h"
#include "platform/home.h"
#include "platform/registry.h"
#include "services/locations/common_locations.h"
#include "toolbox/environment/install_resources.h"
#include "toolbox/foundation/directory.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/file.h"
#include "toolbox/foundation/path.h"
#include "toolbox/foundation/text_file.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace {

// Product names put to the locations service: the first gives the current directories, the second
// the legacy ones, and the third only the tools location (31).
constexpr const char* product_name = "Corvantix QUASPECT";
constexpr const char* legacy_product_name = "Tanagrin";
constexpr const char* tools_product_name = "Corvantix TOOLS";
// Folder under the common directory that holds the templates; the generic device paths and
// sys_clr_env__template_directory are both built on it.
constexpr const char* template_root = "Corvantix Quaspect XYZ to RGB";

// Everything the module keeps, in one process-wide instance. table is indexed by location number
// and written only by fill_location_table; default_location holds the application directory and is
// what out-of-range numbers get.
struct environment_state {
    // locations answers the legacy product's directories and locations2, queried from it, the
    // current product's; both are null while disconnected.
    ICommonLocations* locations = nullptr;
    ICommonLocations2* locations2 = nullptr;
    com_thread_initialisation com_initialisation;
    std::string common_directory;
    std::array<std::string, location_count> table;
    std::string default_location;
    sys_clr_env_legacy_directories legacy;
};

environment_state environment;

using directory_query = HRESULT (ICommonLocations::*)(BSTR, BSTR*);

// One answer of the service; empty when it has none.
std::string query(ICommonLocations* service, directory_query which, const char* product) {
    // Without a connection every answer is empty, so the table is still filled, with paths built
    // on empty bases.
    if (!service)
        return {};
    bstr_holder name(bstr_from_utf8(product));
    bstr_holder answer;
    // A failing call is read as "no answer" rather than reported.
    if (FAILED((service->*which)(name.get(), answer.out())))
        return {};
    return answer.utf8();
}

// A location: its base followed directly by the first name, then a separator and the second.
std::string location(const std::string& base, const char* first, const char* second = nullptr) {
    // No separator goes between base and first, so the base must end in one. For example, a base
    // of "/data/" with "ColTools.res" and "ms89.res" gives "/data/ColTools.res/ms89.res".
    std::string path = base + first;
    if (second)
        path = path + "/" + second;
    return path;
}

// Where the user keeps documents: the XDG documents directory, else ~/Documents, else the home
// directory, else the root.
std::string documents_directory() {
    // Passing ec keeps is_directory from throwing; any error reads as "not a directory" and the
    // next candidate is tried.
    std::error_code ec;
    if (const char* documents = std::getenv("XDG_DOCUMENTS_DIR");
        documents && *documents && std::filesystem::is_directory(documents, ec))
        return path__strip_separator(documents) + "/";
    const char* home = std::getenv("HOME");
    // Without HOME there is nothing to look in, so the root is the last resort.
    if (!home || !*home)
        return "/";
    const std::string in_home = path__strip_separator(home) + "/Documents";
    if (std::filesystem::is_directory(in_home, ec))
        return in_home + "/";
    return path__strip_separator(home) + "/";
}

void fill_location_table(environment_state& env) {
    // Current-product answers come through locations2; the legacy answers further down use
    // locations.
    ICommonLocations* current = env.locations2;
    const std::string P = query(current, &ICommonLocations::ApplicationDirectory, product_name);
    const std::string U = query(current, &ICommonLocations::UserDirectory, product_name);
    const std::string S = query(current, &ICommonLocations::SharedDirectory, product_name);
    const std::string terminal_parent = env.common_directory + "/" + template_root + "/";
    const std::string legacy_root = sys_clr_env__legacy_root();
    auto& t = env.table;

    // Some files appear under more than one base: 15 and 34 are ms89.res under S and under P, and
    // 12/28 and 26/29 pair shared and user copies.
    t[15] = location(S, "ColTools.res", "ms89.res");
    t[34] = location(P, "ColTools.res", "ms89.res");
    t[0] = location(S, "ColTools.res", "illum.res");
    t[1] = location(S, "ColTools.res", "observer.res");
    t[2] = location(S, "ColTools.res", "weights.res");
    t[16] = location(S, "ColTools.res", "all_weights");
    t[35] = location(S, "ColTools.res", "all_illuminants");
    t[3] = location(S, "ColTools.res", "SynthCrv.res");
    t[4] = location(S, "ColTools.res", "printer.res");
    t[5] = location(S, "ColTools.res", "curves.res");
    t[6] = location(P, "IM3.res");
    t[11] = location(U, "ColTools.res", "RS232.res");
    t[12] = location(S, "ColTools.res", "crt_anal.res");
    t[28] = location(U, "ColTools.res", "crt_anal.res");
    t[26] = location(S, "ColTools.res", "LCD_anal.res");
    t[29] = location(U, "ColTools.res", "LCD_anal.res");
    t[13] = location(S, "ColTools.res", "gloss_compensation.res");
    t[14] = location(S, "ColTools.res", "gloss_determination.res");
    // The bare bases fill 7, 9 and 8 (application, shared, user), each beside the legacy product's
    // matching answer.
    t[7] = P;
    env.legacy.application =
        query(env.locations, &ICommonLocations::ApplicationDirectory, legacy_product_name);
    t[9] = S;
    env.legacy.shared =
        query(env.locations, &ICommonLocations::SharedDirectory, legacy_product_name);
    t[8] = U;
    env.legacy.user = query(env.locations, &ICommonLocations::UserDirectory, legacy_product_name);
    // Numbers outside the table resolve to this, the application directory.
    env.default_location = P;
    t[10] = location(P, "temp");
    t[32] = location(U, "temp");
    t[33] = documents_directory();
    t[17] = location(S, "ColTools.res", "cabinet_colours");
    t[18] = location(U, "Devices");
    // The device subfolders are appended to 18, so they follow whatever U was.
    t[19] = t[18] + "/Monitor";
    t[27] = t[18] + "/LCD_Monitor";
    t[20] = t[18] + "/Printer";
    // Legacy devices sit under the legacy root rather than under a service answer.
    t[23] = location(legacy_root, "Devices");
    t[24] = t[23] + "/Display_CRT_24_bit";
    t[25] = t[23] + "/Printer_dither_24_bit";
    // The generic device files sit directly under the template folder of the common directory,
    // which must therefore be read before this runs.
    t[21] = location(terminal_parent, "Corvantix Generic Monitor.device");
    t[30] = location(terminal_parent, "Corvantix Generic LCD.device");
    t[22] = t[19] + "/Corvantix Generic Monitor.device";
    // A bare answer for the tools product, empty when the service has none.
    t[31] = query(current, &ICommonLocations::SharedDirectory, tools_product_name);
}

void release_service(environment_state& env) {
    // Releases the derived interface before the base one, then ends the thread initialisation.
    // Nulling both lets init and stop run this again without a double release.
    if (env.locations2)
        env.locations2->Release();
    if (env.locations)
        env.locations->Release();
    env.locations2 = nullptr;
    env.locations = nullptr;
    env.com_initialisation.end();
}

void make_tree_writable(const std::string& root) {
    // An empty root is skipped, so a tree whose base the service did not answer is left alone.
    if (!path__has_text(root))
        return;
    directory__walk(root, [](const std::string& path, bool exists, unsigned) {
        // Each existing entry whose stat succeeds gets the owner write bit added to its current
        // mode. Entries that fail stat are left unchanged, and the third argument is ignored.
        struct stat status {};
        if (exists && ::stat(path.c_str(), &status) == 0)
            ::chmod(path.c_str(), status.st_mode | S_IWUSR);
    });
}

} // namespace

void sys_clr_env__init() {
    auto& env = environment;
    // Drops any earlier connection first, so calling init twice does not keep two services.
    release_service(env);
    env.com_initialisation.begin();
    HRESULT hr = CoCreateInstance(CLSID_Corvantix_CommonLocations, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_ICommonLocations, reinterpret_cast<void**>(&env.locations));
    // The second interface is asked for only when creation succeeded. A failure of either step
    // leaves hr failed.
    if (SUCCEEDED(hr))
        hr = env.locations->QueryInterface(IID_ICommonLocations2,
                                           reinterpret_cast<void**>(&env.locations2));
    if (FAILED(hr)) {
        // Whatever was obtained is released before the report, so no half connection stays.
        release_service(env);
        error__report("sys_clr_env__init", "failed to initialise Corvantix_CommonLocations");
    }
}

void sys_clr_env__start() {
    auto& env = environment;
    // The line terminator is set before any file work.
    text_file__set_line_terminator(true);
    sys_clr_env__init();
    // Whatever fails after the connection was made, the locations service is let go again.
    try {
        const auto common_directory =
            registry::get_value(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvantix", "CommonDir");
        if (!common_directory)
            error__report("Registry keys missing", "Unable to install files");
        env.common_directory = *common_directory;

        // The table is filled only once the common directory is known, because the generic device
        // paths are built on it.
        fill_location_table(env);

        // Resource installation runs after the table and the legacy directories are filled.
        if (!sys_clr_env__install_resources())
            error__report("Files missing", "Unable to install files and continue");

        // The image-data location is created when it does not exist yet.
        if (!check_directory_exists(env.table[location_image_data], false, false))
            check_directory_exists(env.table[location_image_data], true, true);
    } catch (...) {
        release_service(env);
        throw;
    }

    // Runs only when everything in the try block completed. Each base tree is made owner-writable.
    for (unsigned tree : {location_application, location_shared, location_user})
        make_tree_writable(env.table[tree]);
}

void sys_clr_env__stop() {
    release_service(environment);
    file__stop();
}

const std::string& sys_clr_env__location(unsigned number) {
    // Any number at or above location_count gets the application directory instead of an index out
    // of range.
    return number < location_count ? environment.table[number] : environment.default_location;
}

std::string sys_clr_env__directory(unsigned number) {
    const std::string& path = sys_clr_env__location(number);
    // The path is created when missing, and a copy is returned either way.
    if (!directory__exists(path))
        check_directory_exists(path, true, true);
    return path;
}

std::string sys_clr_env__file(unsigned number, std::optional<std::string_view> name) {
    const std::string directory = sys_clr_env__directory(number);
    // Without a name the directory itself is the answer.
    if (!name)
        return directory;
    return path__join(directory, *name);
}

const std::string& sys_clr_env__common_directory() {
    return environment.common_directory;
}

const sys_clr_env_legacy_directories& sys_clr_env__legacy_directories() {
    return environment.legacy;
}

std::string sys_clr_env__legacy_root() {
    // Always ends in a separator, like the other bases.
    return (quaspect_home_directory() / "tanagrin.res").string() + "/";
}

std::string sys_clr_env__template_directory(std::string_view kind) {
    // Empty until start has read CommonDir. Otherwise, for example, kind "Global" gives the common
    // directory, then "/", the template folder and "/Quaspect_Global/".
    if (environment.common_directory.empty())
        return {};
    return environment.common_directory + "/" + template_root + "/Quaspect_" + std::string(kind) +
           "/";
}
