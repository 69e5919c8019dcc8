/*
 * Holds one image-support COM object for a command: the constructor initialises COM and creates
 * the object in process, and the destructor releases it, unloads unused libraries and
 * uninitialises COM. A failed creation is reported at once and leaves the object null, so get then
 * answers null. Failure lines join the component's error information to the HRESULT text. The RGBA
 * helpers turn the component's 16-bit records into 8-bit RGBA.
 */
#include "tools/quaspect/component_session.h"

#include "platform/bstr.h"
#include "platform/com_runtime.h"
#include "platform/error_info.h"
#include "platform/task_memory.h"
#include "tools/quaspect/registration.h"

#include <cstdio>

component_session::component_session() {
    CoInitialize(nullptr);
    const HRESULT hr = CoCreateInstance(CLSID_QUASPECT_image_support, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IUnknown, reinterpret_cast<void**>(&object_));
    if (FAILED(hr))
        report_failure("creating the image-support component", hr);
}

component_session::~component_session() {
    if (object_)
        object_->Release();
    CoFreeUnusedLibraries();
    CoUninitialize();
}

std::string component_session::failure_text(const std::string& what, HRESULT hr) {
    std::string details;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK) {
        // The cause in the library's own words says more than the fixed description.
        const std::string cause = GetErrorInfoCause(info);
        bstr_holder description;
        info->GetDescription(description.out());
        details = ": " + (cause.empty() ? description.utf8() : cause);
        info->Release();
    }
    return what + " failed" + details + " (" + tool__result_text(hr) + ")";
}

int component_session::report_failure(const std::string& what, HRESULT hr) {
    std::fprintf(stderr, "quaspect: %s\n", failure_text(what, hr).c_str());
    return 1;
}

std::vector<std::uint8_t> component_session::rgba8(const __RGBA_coordinate* records,
                                                   std::size_t count) {
    std::vector<std::uint8_t> rgba(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        const __RGBA_coordinate& p = records[i];
        const std::uint16_t values[4] = {p.R, p.G, p.B, p.A};
        for (std::size_t k = 0; k < 4; ++k)
            rgba[i * 4 + k] = static_cast<std::uint8_t>(values[k] > 255 ? 255 : values[k]);
    }
    return rgba;
}

std::vector<std::uint8_t> component_session::take_rgba8(__RGBA_List* list) {
    std::vector<std::uint8_t> rgba = rgba8(list->RGBAs, list->count);
    // The record array and the list itself were both allocated by the component, so both are freed
    // here and list must not be used afterwards.
    CoTaskMemFree(list->RGBAs);
    CoTaskMemFree(list);
    return rgba;
}
