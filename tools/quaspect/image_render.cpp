#include "tools/quaspect/image_render.h"

#include "platform/bstr.h"
#include "platform/task_memory.h"
#include "tools/quaspect/component_session.h"

#include <cstdio>

bool image_render__run(IImageSupport* component, const std::string& image, const std::string& what,
                       const image_render_settings& settings, const std::array<float, 3>& XYZ,
                       image_rendering& result) {
    bstr_holder file_name(bstr_from_utf8(image));
    ULONG width = 0, height = 0;
    char ok = 0;
    __RGBA_List* list = nullptr;
    std::array<std::uint16_t, 3>& text = result.caption;
    const HRESULT hr = component->GetImageData(
        settings.printer, file_name.get(), settings.illuminant, settings.observer, XYZ[0], XYZ[1],
        XYZ[2], settings.adapt, settings.mark, &width, &height, &result.percent_in_gamut, &text[0],
        &text[1], &text[2], &ok, &list);
    if (FAILED(hr)) {
        component_session::report_failure("rendering " + what, hr);
        return false;
    }
    if (!ok || !list) {
        std::fprintf(stderr, "quaspect: %s is not a valid LCh image\n", what.c_str());
        return false;
    }
    result.width = width;
    result.height = height;
    result.rgba.resize(std::size_t{list->count} * 4);
    for (std::uint32_t i = 0; i < list->count; ++i) {
        const __RGBA_coordinate& p = list->RGBAs[i];
        std::uint8_t* out = result.rgba.data() + std::size_t{i} * 4;
        for (int k = 0; k < 4; ++k) {
            const std::uint16_t v = k == 0 ? p.R : k == 1 ? p.G : k == 2 ? p.B : p.A;
            out[k] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
        }
    }
    CoTaskMemFree(list->RGBAs);
    CoTaskMemFree(list);
    return true;
}
