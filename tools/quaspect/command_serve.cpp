// serve: the web workbench over the LCh images and colour files of a directory.

#include "tools/quaspect/commands.h"
#include "tools/quaspect/registration.h"
#include "workbench/workbench_server.h"

#include <CLI/CLI.hpp>
#include <malloc.h>

#include <memory>

void add_serve_commands(CLI::App& app, const tool_options&, std::function<int()>& run) {
    auto settings = std::make_shared<workbench_settings>();
    auto* serve = app.add_subcommand(
        "serve", "Serve a web workbench that recolours the LCh images of DIR with the colours of "
                 "its colour files (stops on Ctrl-C or SIGTERM)");
    serve->add_option("DIR", settings->directory, "The directory of images and colour files")
        ->required()
        ->check(CLI::ExistingDirectory);
    serve->add_option("--port", settings->port, "TCP port; 0 takes any free port")
        ->capture_default_str()
        ->check(CLI::Range(0, 65535));
    serve->add_option("--bind", settings->address, "Address to listen on")->capture_default_str();
    serve->callback([&run, settings] {
        run = [settings] {
            settings->page = tool__workbench_page_directory();
            // The workers share one allocation arena: a request's large buffers (records, pixels,
            // PNG) then take the memory the last request freed, whichever worker it ran on,
            // instead of fresh pages in an arena of the worker's own. Renders take turns in the
            // component anyway.
            mallopt(M_ARENA_MAX, 1);
            return workbench__serve(*settings);
        };
    });
}
