#include "component/image_support_interfaces.h"
#include "platform/bstr.h"
#include "platform/com_runtime.h"
#include "tools/quaspect/commands.h"
#include "tools/quaspect/json.h"
#include "tools/quaspect/registration.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

int command__about(const tool_options& options) {
    CoInitialize(nullptr);
    IAbout* about = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_QUASPECT_image_support, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IAbout, reinterpret_cast<void**>(&about));
    if (FAILED(hr)) {
        std::fprintf(stderr, "quaspect: cannot create the image-support component (%s)\n",
                     tool__result_text(hr).c_str());
        CoUninitialize();
        return 1;
    }
    bstr_holder name, version, build, copyright;
    // Every getter in the initializer list is called before any result is checked. Because hr only
    // takes a step's failure while it still holds success, the first failing getter decides the
    // message and later failures never replace it.
    for (HRESULT step : {about->get_name(name.out()), about->get_release_version(version.out()),
                         about->get_build(build.out()), about->get_copyright(copyright.out())})
        if (FAILED(step) && SUCCEEDED(hr))
            hr = step;
    about->Release();
    CoUninitialize();
    if (FAILED(hr)) {
        std::fprintf(stderr, "quaspect: the component could not describe itself (%s)\n",
                     tool__result_text(hr).c_str());
        return 1;
    }
    if (options.json) {
        std::printf("%s\n", json__object({{"name", json__quote(name.utf8())},
                                          {"release_version", json__quote(version.utf8())},
                                          {"build", json__quote(build.utf8())},
                                          {"copyright", json__quote(copyright.utf8())}})
                                .c_str());
    } else {
        std::printf("%s %s (build %s)\n%s\n", name.utf8().c_str(), version.utf8().c_str(),
                    build.utf8().c_str(), copyright.utf8().c_str());
    }
    return 0;
}

// The callback only stores a run, and the command executes when the caller invokes run after
// parsing. Both lambdas capture by reference, so options and run must outlive the parse and the
// call.
void add_about_commands(CLI::App& app, const tool_options& options, std::function<int()>& run) {
    app.add_subcommand("about", "Name, version, build and copyright of the component")
        ->callback([&] { run = [&] { return command__about(options); }; });
}
