/*
 * Calls the image-support component obtained from a component_session. The constructor fetches the
 * interface and makes one caption call so the component's library starts before any worker uses
 * it. render and caption pass the view's settings and an XYZ to GetImageData and GetTileData, and
 * turn a failed call or a missing result into workbench_error 422.
 */
#include "workbench/workbench_component.h"

#include "platform/bstr.h"
#include "platform/task_memory.h"
#include "workbench/workbench_error.h"

#include <stdexcept>

workbench_component::workbench_component()
    : image_(session_.get<IImageSupport>(IID_IImageSupport)) {
    if (!image_)
        throw std::runtime_error("the image-support component could not be created");
    // The component starts its copy of the library on its first call. Made here, before any
    // worker runs, that start never meets the tool's copy of the library working on the same
    // home.
    caption(workbench_view{}, {50, 50, 50});
}

workbench_pixels workbench_component::render(const workbench_file& file, const workbench_view& view,
                                             const std::array<float, 3>& XYZ,
                                             workbench_caption& caption) {
    bstr_holder file_name(bstr_from_utf8(file.path.string()));
    ULONG width = 0, height = 0;
    workbench_pixels pixels;
    char ok = 0;
    __RGBA_List* list = nullptr;
    // The caption colour is written straight into the caller's array through pointers to its three
    // elements.
    const HRESULT hr = image_->GetImageData(view.printer, file_name.get(), view.illuminant,
                                            view.observer, XYZ[0], XYZ[1], XYZ[2], view.adapt,
                                            view.mark, &width, &height, &pixels.percent_in_gamut,
                                            &caption[0], &caption[1], &caption[2], &ok, &list);
    if (FAILED(hr))
        throw workbench_error(422, component_session::failure_text("rendering " + file.name, hr));
    // Both the success flag and the pixel list are required; a successful result without them
    // means the file is not an image the component reads.
    if (!ok || !list)
        throw workbench_error(422, file.name + " is not a valid LCh image");
    pixels.width = width;
    pixels.height = height;
    pixels.rgba = component_session::take_rgba8(list);
    return pixels;
}

workbench_caption workbench_component::caption(const workbench_view& view,
                                               const std::array<float, 3>& XYZ) {
    char in_gamut = 0, ok = 0;
    workbench_caption text{};
    __RGB_coordinate* rgb = nullptr;
    // false is the marking flag, so the caption is computed for the unmarked colour whatever
    // view.mark says.
    const HRESULT hr =
        image_->GetTileData(view.printer, view.illuminant, view.observer, XYZ[0], XYZ[1], XYZ[2],
                            view.adapt, false, &in_gamut, &text[0], &text[1], &text[2], &ok, &rgb);
    // The RGB record is freed at once, before the result is checked, because only the caption text
    // is used.
    CoTaskMemFree(rgb);
    if (FAILED(hr) || !ok)
        throw workbench_error(422, component_session::failure_text("the caption colour", hr));
    return text;
}
