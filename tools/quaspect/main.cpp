// quaspect: the command line through which people use the image-support component and its
// colour library.

#include "platform/interrupt_cleanup.h"
#include "platform/registry.h"
#include "toolbox/foundation/message.h"
#include "tools/quaspect/cli_options.h"
#include "tools/quaspect/commands.h"
#include "tools/quaspect/registration.h"

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <new>
#include <string>

namespace {

// The library's messages (and the component's, whose copy of the library reads the same
// setting) go to standard error, which leaves standard output to the results.
void route_library_messages(const tool_options& options) {
    message_sink sink;
    sink.stream = stderr;
    sink.banner = options.verbose;
    // The library prints in full only in verbose mode, and compactly otherwise.
    sink.one_line = !options.verbose;
    sink.warnings = !options.quiet;
    // Percentages overwrite one line: only useful where a person watches them.
    sink.progress = !options.quiet && isatty(STDERR_FILENO);
    message__set_sink(sink);
}

// The command word of the command line: its first argument that is neither an option nor the
// value of --home.
std::string first_word(int argc, char** argv) {
    // The value after --home is skipped, so "quaspect --home /tmp/q info" yields info and not the
    // directory. The "--home=dir" form is one argument starting with "-" and is skipped as an
    // option.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--home")
            ++i;
        else if (!argument.empty() && argument[0] != '-')
            return argument;
    }
    return {};
}

bool needs_registration(const CLI::App& app) {
    // A chosen command named in commands_without_registration runs without the automatic
    // registration.
    for (const char* name : commands_without_registration)
        if (app.got_subcommand(name))
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"quaspect: recolour LCh images and answer colour questions for calibrated "
                 "monitors and printers",
                 "quaspect"};
    // Exactly one command must be given; none, or two, is a parse error.
    app.require_subcommand(1);
    // Global options may also follow the command.
    app.fallthrough();

    std::string home;
    tool_options options;
    app.add_option("--home", home,
                   "Directory holding the registry and the user's data "
                   "(default: $QUASPECT_HOME, else ~/.local/share/quaspect)");
    app.add_flag("--json", options.json, "Print results as one JSON document");
    auto* verbose = app.add_flag("-v,--verbose", options.verbose,
                                 "Show the library's banner and messages in full");
    app.add_flag("-q,--quiet", options.quiet, "Show errors only")->excludes(verbose);

    // run is passed by reference to every command group, and is called only after parsing,
    // registration and colour resolution succeed.
    std::function<int()> run;
    add_about_commands(app, options, run);
    add_registration_commands(app, options, run);
    add_coordinate_commands(app, options, run);
    add_curve_commands(app, options, run);
    add_colour_commands(app, options, run);
    add_image_commands(app, options, run);
    add_device_commands(app, options, run);
    add_colour_file_commands(app, options, run);
    add_colour_set_commands(app, options, run);
    add_colour_diff_command(app, options, run);
    add_image_file_commands(app, options, run);
    add_import_commands(app, options, run);
    add_primaries_commands(app, options, run);
    add_principal_commands(app, options, run);
    add_serve_commands(app, options, run);

    try {
        app.parse(argc, argv);
        // The colour check runs inside the try, so a ParseError it throws is reported as bad usage
        // like any other.
        cli__check_colours();
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return tool_exit_success;
    } catch (const CLI::CallForAllHelp&) {
        std::fputs(app.help("", CLI::AppFormatMode::All).c_str(), stdout);
        return tool_exit_success;
    } catch (const CLI::ParseError& error) {
        // When the first word names no command, the message says so plainly instead of CLI11's
        // text. For example, "quaspect colr" gives unknown command "colr".
        const std::string command = first_word(argc, argv);
        const auto known =
            app.get_subcommands([&](const CLI::App* sub) { return sub->get_name() == command; });
        if (!command.empty() && known.empty())
            std::fprintf(stderr, "quaspect: unknown command \"%s\" (see quaspect --help)\n",
                         command.c_str());
        else
            std::fprintf(stderr, "quaspect: %s (see quaspect --help)\n", error.what());
        return tool_exit_usage;
    }

    // Messages are routed only after parsing, because the options are filled in by the parse.
    route_library_messages(options);
    // Stopped by SIGINT or SIGTERM, the tool leaves no temporary file and no part of an append.
    interrupt_cleanup__install();
    // An empty home leaves QUASPECT_HOME as the environment sets it.
    if (!home.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(home, ec);
        if (ec) {
            std::fprintf(stderr, "quaspect: the home %s cannot be made: %s\n", home.c_str(),
                         ec.message().c_str());
            return tool_exit_failure;
        }
        // The path is made absolute so its meaning does not depend on the working directory of the
        // code that later reads the variable.
        setenv("QUASPECT_HOME", std::filesystem::absolute(home).c_str(), 1);
    }
    try {
        // Registration comes before colour resolution and the command itself.
        if (needs_registration(app)) {
            if (const HRESULT hr = tool__ensure_registered(); FAILED(hr)) {
                std::fprintf(stderr,
                             "quaspect: automatic registration failed (%s); registry "
                             "file: %s\n",
                             tool__result_text(hr).c_str(), registry::file_path().c_str());
                return tool_exit_failure;
            }
        }
        // A non-success status from colour resolution ends the tool with that status, and the
        // command is not run.
        if (const int status = cli__resolve_colours(); status != tool_exit_success)
            return status;
        return run();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "quaspect: out of memory\n");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quaspect: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "quaspect: the command failed for an unknown reason\n");
    }
    // Reached only after one of the handlers above.
    return tool_exit_failure;
}
