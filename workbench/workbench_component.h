#pragma once

// The image-support component as the workbench uses it: created once through the registry like
// any application creates it, then called from every worker thread (its methods serialise
// themselves). Each calling thread must have initialised the component runtime.

#include "tools/quaspect/component_session.h"
#include "workbench/workbench_library.h"

#include <array>
#include <cstdint>

// White or black: the caption colour that reads on the target colour as the device shows it.
using workbench_caption = std::array<std::uint16_t, 3>;

class workbench_component {
public:
    // Throws std::runtime_error with the component's own description when it cannot be made,
    // and workbench_error when its first call fails.
    workbench_component();

    // GetImageData: the image with its principal object recoloured to the XYZ.
    workbench_pixels render(const workbench_file& file, const workbench_view& view,
                            const std::array<float, 3>& XYZ, workbench_caption& caption);

    // GetTileData's caption colour for the XYZ, unmarked as GetImageData takes it.
    workbench_caption caption(const workbench_view& view, const std::array<float, 3>& XYZ);

private:
    component_session session_;
    IImageSupport* image_ = nullptr;
};
