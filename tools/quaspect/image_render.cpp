/*
 * Renders one image by calling the component's GetImageData once, with the file name as a BSTR,
 * the settings and the target XYZ, and fills an image_rendering from the outputs. The in-gamut
 * share and the caption colour are written straight into result by the call. Width, height and
 * pixels are set only after both checks pass.
 */
#include "tools/quaspect/image_render.h"

#include "platform/bstr.h"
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
    // A call can succeed yet flag the file as invalid or return no list. That is reported
    // separately from a failed HRESULT.
    if (!ok || !list) {
        std::fprintf(stderr, "quaspect: %s is not a valid LCh image\n", what.c_str());
        return false;
    }
    result.width = width;
    result.height = height;
    // The pixels are taken from the list only after both checks, so nothing is read from a refused
    // call.
    result.rgba = component_session::take_rgba8(list);
    return true;
}
