// primaries: the primaries database of the synthetic-curve method "Using Database", and the
// starting curve it chooses for a colour.

#include "toolbox/synthetic/primaries_database.h"
#include "toolbox/synthetic/synthetic.h"
#include "toolbox/synthetic/synthetic_settings.h"
#include "tools/quaspect/cli_options.h"
#include "tools/quaspect/commands.h"
#include "tools/quaspect/json.h"
#include "tools/quaspect/library_session.h"
#include "tools/quaspect/plain_text.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// Reads the database's directory and colour count and the display name of the
// synthetic_using_database method, then prints them as one JSON object or two plain lines;
// tool__with_library supplies the failure message used if the library work fails.
int command__primaries(const tool_options& options) {
    return tool__with_library("no primaries database", [&] {
        const std::string& directory = synthetic__database_directory();
        const std::uint32_t size = synthetic__database_size();
        const std::string method = synthetic__method_name(synthetic_using_database);
        // In JSON the size goes in unquoted as a number, while the directory and the method name
        // are quoted as strings.
        if (options.json)
            std::printf("%s\n", json__object({{"directory", json__quote(directory)},
                                              {"size", std::to_string(size)},
                                              {"method", json__quote(method)}})
                                    .c_str());
        else
            std::printf("%u colours in the primaries database %s\nmethod: %s\n", size,
                        directory.c_str(), method.c_str());
        return tool_exit_success;
    });
}

// Runs the database lookup for the XYZ colour at the library's current curve precision, then reads
// the choice it left behind, so the result comes from the call's side effect rather than from a
// return value.
int command__primaries_nearest(const tool_options& options, const colour_request& request) {
    return tool__with_library("no starting curve for this colour", [&] {
        synthetic__nearest_database_curve(
            {request.X, request.Y, request.Z}, request.illuminant, request.observer,
            static_cast<std::int32_t>(colour__synthetic_curve_precision()));
        // Read right after the lookup, since it reports whatever the last lookup chose; no choice
        // means no curve, told on one line with exit status 1.
        const std::optional<synthetic_database_choice> choice = synthetic__last_database_choice();
        if (!choice) {
            std::fprintf(stderr, "quaspect: no starting curve for this colour\n");
            return tool_exit_failure;
        }
        const std::string name = synthetic__database_choice_name(*choice);
        // The plain form rounds the difference to three decimals, so a dE of 1.23456 prints as
        // "1.235".
        if (options.json)
            std::printf("%s\n", json__object({{"name", json__quote(name)},
                                              {"dE", json__number(choice->delta_E)}})
                                    .c_str());
        else
            std::printf("%s (dE %.3f)\n", plain_text__shown(name).c_str(),
                        static_cast<double>(choice->delta_E));
        return tool_exit_success;
    });
}

} // namespace

void add_primaries_commands(CLI::App& app, const tool_options& options, std::function<int()>& run) {
    auto* primaries = app.add_subcommand(
        "primaries", "The primaries database of the synthetic-curve method \"Using Database\": "
                     "its directory, its number of colours and the method's name");
    // Shared so that the values CLI11 parses into it stay alive for the callbacks and for the
    // stored run closure after this function returns.
    auto request = std::make_shared<colour_request>();
    auto* nearest = cli__add_colour_arguments(
        primaries->add_subcommand(
            "nearest", "The database curve that \"Using Database\" starts from for an XYZ colour "
                       "(\"flat\": a neutral grey of its Y), and its CIELab difference"),
        *request);
    nearest->callback([&, request] {
        run = [&, request] { return command__primaries_nearest(options, *request); };
    });
    // Runs after a subcommand's callback: only the group alone lists the database.
    primaries->callback([&, primaries] {
        // When "nearest" was parsed, its callback has already set run, and this check keeps that
        // choice.
        if (primaries->get_subcommands().empty())
            run = [&] { return command__primaries(options); };
    });
}
