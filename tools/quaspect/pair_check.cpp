/*
 * Asks the Framework COM object, through its illuminant and observer interfaces, whether both
 * codes are known, and on refusal prints the unknown code with up to longest_list known codes.
 * Each check creates and releases its own Framework instance, with COM initialised and
 * uninitialised around it by a scoped holder.
 */
#include "tools/quaspect/pair_check.h"

#include "marshalling/interface_definitions.h"
#include "platform/com_runtime.h"
#include "tools/quaspect/component_session.h"

#include <cstdio>
#include <string>

namespace {

// "1, 2, 3" from the codes a Framework list method stored as floats.
std::string code_list(const float* codes, long count) {
    // Each code is cast to unsigned long, so a stored 65.0 prints as "65"; the separator is left
    // out before the first code.
    std::string text;
    for (long i = 0; i < count; ++i)
        text += (i ? ", " : "") + std::to_string(static_cast<unsigned long>(codes[i]));
    return text;
}

// The Framework's illuminant and observer interfaces for one check.
struct framework_lists {
    IIlluminant2* illuminants = nullptr;
    IObserver2* observers = nullptr;
    // COM is initialised here and uninitialised in the destructor; when creation fails both
    // pointers stay null, and observers also stays null if the query fails, which the caller
    // treats as an unavailable Framework.
    framework_lists() {
        CoInitialize(nullptr);
        if (const HRESULT hr =
                CoCreateInstance(CLSID_Framework, nullptr, CLSCTX_INPROC_SERVER, IID_IIlluminant2,
                                 reinterpret_cast<void**>(&illuminants));
            FAILED(hr)) {
            component_session::report_failure("creating the Framework", hr);
            return;
        }
        illuminants->QueryInterface(IID_IObserver2, reinterpret_cast<void**>(&observers));
    }
    ~framework_lists() {
        if (observers)
            observers->Release();
        if (illuminants)
            illuminants->Release();
        CoUninitialize();
    }
    framework_lists(const framework_lists&) = delete;
    framework_lists& operator=(const framework_lists&) = delete;
};

constexpr long longest_list = 64;

} // namespace

bool pair_check__known(std::uint32_t illuminant, std::uint32_t observer) {
    framework_lists framework;
    if (!framework.illuminants || !framework.observers)
        return false;
    char known = 0;
    float codes[longest_list] = {};
    LONG count = 0;
    // A failed call counts as unknown just as a false answer does; the listing is clamped to
    // longest_list because count may report more codes than the buffer holds.
    if (FAILED(framework.illuminants->IsIlluminant(illuminant, &known)) || !known) {
        framework.illuminants->IlluminantCodes(longest_list, 1, &count, codes);
        std::fprintf(stderr, "quaspect: illuminant %lu is not known (known codes: %s)\n",
                     static_cast<unsigned long>(illuminant),
                     code_list(codes, count < longest_list ? count : longest_list).c_str());
        return false;
    }
    // The observer is checked only after the illuminant passed, so at most one unknown code is
    // reported per call.
    if (FAILED(framework.observers->IsObserver(observer, &known)) || !known) {
        framework.observers->ObserverCodes(longest_list, &count, codes);
        std::fprintf(stderr, "quaspect: observer %lu is not known (known codes: %s)\n",
                     static_cast<unsigned long>(observer),
                     code_list(codes, count < longest_list ? count : longest_list).c_str());
        return false;
    }
    return true;
}
