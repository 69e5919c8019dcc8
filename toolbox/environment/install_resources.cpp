#include "toolbox/environment/install_resources.h"

#include "toolbox/environment/environment.h"
#include "toolbox/foundation/directory.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/file.h"
#include "toolbox/foundation/path.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

constexpr const char* ultralume_marker = "Ultralume3000_weights_previously_updated.txt";
constexpr const char* ultralume_tables[] = {"ULTRALUME_3000_02C", "ULTRALUME_3000_10C"};

void make_tree_writable(const std::string& root) {
    directory__walk(root, [](const std::string& path, bool exists, unsigned) {
        struct stat status {};
        if (exists && ::stat(path.c_str(), &status) == 0)
            ::chmod(path.c_str(), status.st_mode | S_IWUSR);
    });
}

bool same_path(const std::string& a, const std::string& b) {
    return path__strip_separator(a) == path__strip_separator(b);
}

// Copies the files of the template into `directory`, making the folders on the way: every file
// (`all`), or only those that are empty there while the template's is not (what a start that
// ran out of space used to leave). Each file is copied beside its place and renamed into it, so
// a file is either whole or absent; a copy that fails raises naming the file.
void restore_from_template(const std::string& template_directory, const std::string& directory,
                           bool all) {
    namespace fs = std::filesystem;
    const char* function = "sys_clr_env__install_resources";
    const fs::path source_root(path__strip_separator(template_directory));
    const fs::path target_root(path__strip_separator(directory));
    std::error_code error;
    fs::recursive_directory_iterator entry(source_root, error);
    for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        const fs::path target = target_root / entry->path().lexically_relative(source_root);
        std::error_code ignored;
        if (entry->is_directory(ignored)) {
            if (all && !directory__exists(target.string()) && !directory__create(target.string()))
                error__report_detail(function, "unable to install directory", target.string());
            continue;
        }
        if (!entry->is_regular_file(ignored))
            continue;
        const std::uintmax_t size = entry->file_size(ignored);
        const bool present = fs::is_regular_file(target, ignored);
        const bool empty_copy = present && size > 0 && fs::file_size(target, ignored) == 0;
        if (!(all ? !present || empty_copy : empty_copy))
            continue;
        if (!file__copy(entry->path().string(), target.string()) ||
            fs::file_size(target, ignored) != size)
            error__report_detail(function, "unable to install file", target.string());
    }
    if (error)
        error__report_detail(function, "unable to read the installation files",
                             source_root.string());
}

bool usable_template(const std::string& template_directory, const std::string& directory) {
    return path__has_text(template_directory) && directory__exists(template_directory) &&
           !same_path(template_directory, directory);
}

// A new directory is stocked completely in a temporary folder beside it and renamed into place:
// a start that fails part way (a full disk) leaves no half-stocked directory behind, and the
// next start stocks it again.
void install_tree(const std::string& template_directory, const std::string& directory) {
    const char* function = "sys_clr_env__install_resources";
    const std::string final_name = path__strip_separator(directory);
    const std::string parent = path__directory(final_name);
    if (!directory__exists(parent) && !directory__create(parent))
        error__report_detail(function, "unable to create directory", parent);
    std::string hidden_name(1, '.');
    hidden_name.append(path__name_part(final_name)).append(".installing.XXXXXX");
    std::string pattern = path__join(parent, hidden_name);
    if (::mkdtemp(pattern.data()) == nullptr)
        error__report_detail(function, "unable to create directory", final_name);
    const std::string stocking = pattern;
    try {
        restore_from_template(template_directory, stocking, true);
        make_tree_writable(stocking);
    } catch (...) {
        directory__remove(stocking, true);
        throw;
    }
    if (std::rename(stocking.c_str(), final_name.c_str()) != 0) {
        directory__remove(stocking, true);
        // Another start may have put the directory in place meanwhile; it is checked below.
        if (!directory__exists(final_name))
            error__report_detail(function, "unable to create directory", final_name);
    }
}

// Installs one working directory: it is kept when it exists, moved over from the former
// product's directory when that exists, else made from the template. `created` tells whether it
// had to be made from the template. A file of the template that the directory holds empty is
// installed again, so a home damaged by an earlier start that ran out of space is repaired.
bool install_directory(const std::string& directory, const std::string& legacy,
                       const std::string& template_directory, bool& created) {
    created = false;
    bool result = true;
    if (!directory__exists(directory)) {
        result = false;
        if (path__has_text(legacy) && directory__exists(legacy)) {
            result = directory__copy(legacy, directory);
            if (result) {
                directory__remove(legacy, true);
                // The former product's own directory goes too once nothing else is left in it.
                const std::string product_directory = path__parent(legacy, 1);
                if (directory__is_empty(product_directory))
                    directory__remove(product_directory, false);
            }
        }
        if (!directory__exists(directory)) {
            created = true;
            if (usable_template(template_directory, directory)) {
                install_tree(template_directory, directory);
                result = true;
            } else {
                // Without a template the directory is made empty and the step fails.
                directory__create(directory);
                result =
                    path__has_text(template_directory) && directory__exists(template_directory);
                make_tree_writable(directory);
            }
        }
    }
    if (usable_template(template_directory, directory))
        restore_from_template(template_directory, directory, false);
    return result;
}

// The optional additions: a failure there (a read-only shared directory, say) is no reason to
// abandon the start. It is told as a warning and the installation goes on.
template <typename Step> void optional_step(const char* what, Step step) {
    try {
        step();
    } catch (const E_tanagrin_exception&) {
        warning__report_detail("sys_clr_env__install_resources",
                               "optional installation step skipped", what);
    }
}

// Copies every table directory of `source` with the extension into `target` unless the target
// already has one of that name.
void copy_missing_tables(const std::string& source, const std::string& target,
                         std::string_view extension) {
    const common_strings tables = directory__list(source, "", extension, true, false);
    for (std::uint32_t i = 0; i < common__strings_count(tables); ++i) {
        const std::string name = *common__strings_at(tables, i);
        const std::string destination = path__join(target, name);
        if (!directory__exists(destination))
            install_tree(path__join(source, name), destination);
    }
}

void install_application_extras(bool created) {
    const std::string legacy_root = sys_clr_env__legacy_root();
    if (!created || !directory__exists(legacy_root))
        return;
    const std::string image_data = sys_clr_env__directory(location_image_data);
    const std::string legacy_images = path__join(legacy_root, "IM3.res");
    const common_strings files = directory__list(legacy_images, "", "", false, false);
    for (std::uint32_t i = 0; i < common__strings_count(files); ++i) {
        const std::string& name = *common__strings_at(files, i);
        file__copy(path__join(legacy_images, name), path__join(image_data, name));
    }
    const std::string environment_file = path__join(legacy_root, "imenvironment");
    if (file__exists(environment_file))
        file__copy(environment_file, sys_clr_env__location(location_application) + "imenvironment");
}

void replace_ultralume_tables(const std::string& global_template) {
    const std::string marker = sys_clr_env__file(location_weight_tables, ultralume_marker);
    if (file__exists(marker))
        return;
    for (unsigned location : {location_all_weight_tables, location_weight_tables}) {
        const std::string directory = sys_clr_env__directory(location);
        for (const char* table : ultralume_tables) {
            const std::string old_table = path__join(directory, std::string(table) + ".WGT");
            if (directory__exists(old_table) &&
                directory__copy(old_table, path__join(directory, std::string(table) + ".T5_WGT")))
                directory__remove(old_table, true);
        }
    }
    if (path__has_text(global_template)) {
        for (const char* table : ultralume_tables) {
            const std::string source =
                global_template + "ColTools.res/all_weights/" + std::string(table) + ".WGT";
            for (unsigned location : {location_all_weight_tables, location_weight_tables}) {
                const std::string target =
                    path__join(sys_clr_env__directory(location), std::string(table) + ".WGT");
                if (directory__exists(source) && !same_path(source, target))
                    directory__copy(source, target);
            }
        }
    }
    file__create(marker);
}

void install_shared_extras() {
    const std::string shared = sys_clr_env__location(location_shared);
    const std::string global_template = sys_clr_env__template_directory("Global");

    optional_step("substrates", [&] {
        const std::string substrates = shared + "Substrates";
        const std::string template_substrates = global_template + "Substrates";
        if (!directory__exists(substrates) && path__has_text(global_template) &&
            directory__exists(template_substrates) && !same_path(substrates, template_substrates))
            directory__copy(template_substrates, substrates);
    });

    const std::string all_weights = sys_clr_env__directory(location_all_weight_tables);
    const std::string weights = sys_clr_env__directory(location_weight_tables);
    optional_step("weight tables", [&] {
        copy_missing_tables(all_weights, weights, "wgt");
        copy_missing_tables(all_weights, weights, "w98");
        copy_missing_tables(path__join(all_weights, "TL83/Table 6"), weights, "wgt");
    });

    optional_step(ultralume_marker, [&] { replace_ultralume_tables(global_template); });

    if (path__has_text(global_template))
        optional_step("global weight tables", [&] {
            const std::string template_weights = global_template + "ColTools.res/all_weights";
            copy_missing_tables(template_weights, all_weights, "wgt");
            copy_missing_tables(template_weights, weights, "wgt");
        });

    optional_step("illuminant tables", [&] {
        copy_missing_tables(sys_clr_env__directory(location_all_illuminant_tables),
                            sys_clr_env__directory(location_illuminant_tables), "ill");
    });
}

} // namespace

bool sys_clr_env__install_resources() {
    const auto& legacy = sys_clr_env__legacy_directories();
    bool created = false;
    bool installed =
        install_directory(sys_clr_env__location(location_application), legacy.application,
                          sys_clr_env__template_directory("WinUser"), created);
    if (installed)
        optional_step("legacy images", [&] { install_application_extras(created); });
    if (installed) {
        installed = install_directory(sys_clr_env__location(location_shared), legacy.shared,
                                      sys_clr_env__template_directory("Global"), created);
        install_shared_extras();
    }
    if (installed)
        installed = install_directory(sys_clr_env__location(location_user), legacy.user,
                                      sys_clr_env__template_directory("Terminal"), created);

    // The serial-port settings moved from the shared to the user directory (a directory move;
    // nothing happens when there is nothing to move or the target is taken).
    std::error_code ignored;
    const std::string serial_source =
        sys_clr_env__location(location_shared) + "ColTools.res/RS232.res";
    const std::string serial_target = sys_clr_env__location(location_serial_port);
    if (std::filesystem::exists(serial_source, ignored) &&
        !std::filesystem::exists(serial_target, ignored)) {
        std::filesystem::create_directories(path__directory(serial_target), ignored);
        std::filesystem::rename(serial_source, serial_target, ignored);
    }
    return installed;
}
