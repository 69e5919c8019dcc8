#pragma once

// Where the library's resources live. The locations service names the product's application (P),
// user (U) and shared (S) directories; a fixed table of numbered locations is derived from them
// at start, and every resource file is then found by location number.

#include <optional>
#include <string>
#include <string_view>

// Location numbers that other modules use by name.
enum sys_clr_env_location : unsigned {
    location_illuminant_tables = 0,
    location_observer_tables = 1,
    location_weight_tables = 2,
    location_synthetic_curves = 3,
    location_printer_data = 4,
    location_curve_data = 5,
    location_image_data = 6,
    location_application = 7,
    location_user = 8,
    location_shared = 9,
    location_temporary = 10,
    location_serial_port = 11,
    location_gloss_compensation = 13,
    location_gloss_determination = 14,
    location_ms89_tolerances = 15,
    location_all_weight_tables = 16,
    location_background_cache = 17,
    location_device_descriptions = 18,
    location_monitor_descriptions = 19,
    location_printer_descriptions = 20,
    location_tools = 31,
    location_documents = 33,
    location_all_illuminant_tables = 35,
    location_count = 36,
};

// Connects to the locations service ("failed to initialise Corvantix_CommonLocations").
void sys_clr_env__init();

// The environment start: line terminator, locations service, CommonDir, the location table, the
// resource installation, the image-data location and writable working trees.
void sys_clr_env__start();

// Releases the locations service and forgets the last unique file name.
void sys_clr_env__stop();

// The location's directory (created with its parents when missing; "unable to create
// directory" when that fails). Numbers outside the table answer the application directory.
std::string sys_clr_env__directory(unsigned location);

// The location's directory joined with the file name; without a name, the directory alone.
std::string sys_clr_env__file(unsigned location, std::optional<std::string_view> name);

// The location's path as the table holds it, without creating anything.
const std::string& sys_clr_env__location(unsigned location);

// The installation's common directory, read from the registry at start.
const std::string& sys_clr_env__common_directory();

// The three directories of the library's former product name ("Tanagrin"), which the resource
// installation migrates from; empty where the service had no answer.
struct sys_clr_env_legacy_directories {
    std::string application, user, shared;
};
const sys_clr_env_legacy_directories& sys_clr_env__legacy_directories();

// The root of the former product's private data (devices, image data).
std::string sys_clr_env__legacy_root();

// The template directory of a kind ("WinUser", "Global" or "Terminal") under CommonDir.
std::string sys_clr_env__template_directory(std::string_view kind);
