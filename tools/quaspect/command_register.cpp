// Registration of this build's modules in the registry of the user's home.

#include "platform/registry.h"
#include "tools/quaspect/commands.h"
#include "tools/quaspect/json.h"
#include "tools/quaspect/registration.h"

#include <CLI/CLI.hpp>

#include <cstdio>

namespace {

// Turns the HRESULT of a registration step into the exit status. A failure prints the result text
// and the registry file on standard error and answers 1. Success prints what was done and the
// registry file, as JSON or plain text.
int report_registration(const tool_options& options, HRESULT hr, const char* what) {
    if (FAILED(hr)) {
        std::fprintf(stderr, "quaspect: %s failed (%s); registry file: %s\n", what,
                     tool__result_text(hr).c_str(), registry::file_path().c_str());
        return tool_exit_failure;
    }
    if (options.json)
        std::printf("%s\n",
                    json__object({{"done", json__quote(what)},
                                  {"registry", json__quote(registry::file_path().string())}})
                        .c_str());
    else
        std::printf("%s done; registry file: %s\n", what, registry::file_path().c_str());
    return tool_exit_success;
}

} // namespace

void add_registration_commands(CLI::App& app, const tool_options& options,
                               std::function<int()>& run) {
    // The callbacks only store closures, so the registry is touched when run is called, not while
    // the command line is parsed.
    app.add_subcommand("register", "Register this installation's modules and resource directory")
        ->callback([&] {
            run = [&] {
                return report_registration(options, tool__register_modules(), "registration");
            };
        });
    app.add_subcommand("unregister", "Remove this installation's modules from the registry")
        ->callback([&] {
            run = [&] {
                return report_registration(options, tool__unregister_modules(), "unregistration");
            };
        });
}
