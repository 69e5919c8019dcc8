/*
 * Holds the colour library for the workbench: the constructor initialises the component runtime
 * and starts the library, and the destructor empties the cache and stops both. Every method here
 * but image() takes lock_ first, so one thread uses the library at a time. image() keeps up to 16
 * opened images, most recently used first, keyed by path, illuminant, observer and render mode and
 * checked against the file's modification time and size. Failed opens are cached as well, so a bad
 * file is not parsed again until it changes. Library exceptions become workbench_error, with 422
 * unless a more specific status applies.
 */
#include "workbench/workbench_library.h"

#include "platform/com_runtime.h"
#include "platform/task_memory.h"
#include "toolbox/colour/colour.h"
#include "toolbox/colour/illuminant.h"
#include "toolbox/colour/observer.h"
#include "toolbox/environment/framework_client.h"
#include "toolbox/files/colour_file.h"
#include "toolbox/foundation/error.h"
#include "toolbox/image/image_LCh.h"
#include "toolbox/image/image_LCh_base_colour.h"
#include "toolbox/image/image_LCh_read.h"
#include "toolbox/image/image_LCh_render.h"
#include "toolbox/library/library.h"
#include "toolbox/synthetic/synthetic.h"
#include "tools/quaspect/component_session.h"
#include "tools/quaspect/plot.h"
#include "workbench/workbench_error.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

namespace {

// Opened images kept at once; each holds its colour map, a few megabytes for a photo.
constexpr std::size_t cached_images = 16;

std::string library_message(const E_tanagrin_error& error) {
    return "[" + error.function() + "] " + error.message();
}

// The gamut-mode code of the renders: 2 marks out-of-gamut colours in black, 5 does not.
std::uint32_t render_mode_of(bool mark) {
    return mark ? 2 : 5;
}

// Device queries go to the printer while this lives.
class printer_mode {
public:
    // The printer is switched on only for a printer view and back off in the destructor, so a
    // render that throws still restores it; a non-printer view never touches the setting.
    explicit printer_mode(bool printer) : printer_(printer) {
        if (printer_)
            framework__set_printer(true);
    }
    ~printer_mode() {
        if (printer_)
            framework__set_printer(false);
    }
    printer_mode(const printer_mode&) = delete;
    printer_mode& operator=(const printer_mode&) = delete;

private:
    bool printer_;
};

// Each component is scaled by 255 and rounded: {1, 0.5, 0} gives 255, 128, 0 and so "#ff8000".
// Eight bytes hold '#', six digits and the terminator.
std::string hex_of(const std::array<double, 3>& srgb) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x",
                  static_cast<unsigned>(std::lround(srgb[0] * 255)),
                  static_cast<unsigned>(std::lround(srgb[1] * 255)),
                  static_cast<unsigned>(std::lround(srgb[2] * 255)));
    return text;
}

} // namespace

// One cache slot: a null image means the open failed, and status with error are then answered
// again on each hit.
struct workbench_library::cached_image {
    workbench_file file;
    std::uint32_t illuminant = 1, observer = 1, render_mode = 5;
    std::shared_ptr<const LCh_image> image;
    std::string error; // why the file is no readable image, when `image` is null
    int status = 422;
};

workbench_library::workbench_library() {
    CoInitialize(nullptr);
    try {
        // A throwing constructor gets no destructor call, so the library is stopped and the
        // runtime released here before rethrowing.
        library__start();
    } catch (const E_tanagrin_error& error) {
        library__stop();
        CoUninitialize();
        throw std::runtime_error("the colour library could not start: " + library_message(error));
    }
}

workbench_library::~workbench_library() {
    // The cached images are released before the library they came from is stopped.
    cache_.clear();
    library__stop();
    CoFreeUnusedLibraries();
    CoUninitialize();
}

bool workbench_library::is_LCh_image(const workbench_file& file) {
    std::lock_guard<std::mutex> hold(lock_);
    return image_LCh__is_valid_file(file.path.string());
}

std::shared_ptr<const LCh_image> workbench_library::image(const workbench_file& file,
                                                          std::uint32_t illuminant,
                                                          std::uint32_t observer,
                                                          std::uint32_t render_mode) {
    // Expects lock_ held by the caller; the search is linear over at most 16 entries.
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->file.path != file.path || it->illuminant != illuminant ||
            it->observer != observer || it->render_mode != render_mode)
            continue;
        // A changed file makes the entry stale; it is erased and the loop left at once, because
        // erase invalidates it, and the file is opened again below.
        if (it->file.modified_ns != file.modified_ns || it->file.size != file.size) {
            cache_.erase(it);
            break;
        }
        // splice moves the entry to the front without invalidating it, so it is still used below.
        cache_.splice(cache_.begin(), cache_, it);
        // A cached failure is thrown again with the status and message it was recorded with.
        if (!it->image)
            throw workbench_error(it->status, it->error);
        return it->image;
    }

    cached_image entry{file, illuminant, observer, render_mode, nullptr, {}, 422};
    const std::string path = file.path.string();
    try {
        if (!image_LCh__is_valid_file(path)) {
            entry.error = file.name + " is not an LCh image";
        } else {
            std::optional<LCh_image> opened =
                image_LCh__open(path, illuminant, observer, true, render_mode, true);
            // An image without objects counts as unreadable.
            if (!opened || opened->objects.empty())
                entry.error = file.name + " could not be read as an LCh image";
            else if (std::uint64_t{opened->image_width} * opened->image_height >
                     workbench_pixel_limit) {
                entry.status = 413;
                entry.error = file.name + " has " + std::to_string(opened->image_width) + " x " +
                              std::to_string(opened->image_height) +
                              " pixels, more than the workbench renders";
            } else {
                // Any library exception from opening or this check is caught below and cached as a
                // damaged file.
                image_LCh__check_render_size(*opened, "workbench");
                entry.image = std::make_shared<const LCh_image>(std::move(*opened));
            }
        }
    } catch (const E_tanagrin_error& error) {
        entry.error = file.name + " is damaged: " + library_message(error);
    }
    // The entry is copied into the cache; the local copy still answers the call. Past 16 entries
    // the least recently used one is dropped.
    cache_.push_front(entry);
    if (cache_.size() > cached_images)
        cache_.pop_back();
    if (!entry.image)
        throw workbench_error(entry.status, entry.error);
    return entry.image;
}

workbench_image_info workbench_library::describe(const workbench_file& file) {
    std::lock_guard<std::mutex> hold(lock_);
    // describe and object_at always open with illuminant 1, observer 1 and the unmarked mode, so
    // they share one cache entry whatever the view.
    const std::shared_ptr<const LCh_image> image = this->image(file, 1, 1, render_mode_of(false));
    workbench_image_info info;
    info.width = image->image_width;
    info.height = image->image_height;
    info.principal = image_LCh__principal_object(*image);
    for (const LCh_object& object : image->objects)
        info.objects.push_back({object.object_id, object.object_name.value_or(""),
                                object.statistics.pixel_count, object.displayed});
    return info;
}

std::optional<std::uint16_t> workbench_library::object_at(const workbench_file& file,
                                                          std::uint32_t x, std::uint32_t y) {
    std::lock_guard<std::mutex> hold(lock_);
    return image_LCh__object_at(*image(file, 1, 1, render_mode_of(false)), x, y);
}

workbench_pixels workbench_library::render(const workbench_file& file, const workbench_view& view,
                                           std::optional<std::uint16_t> object,
                                           const std::array<float, 3>& XYZ) {
    std::lock_guard<std::mutex> hold(lock_);
    try {
        // The settings GetImageData renders with.
        const std::uint32_t illuminant = illuminant__or_default(view.illuminant);
        const std::uint32_t observer = observer__or_default(view.observer);
        const std::uint32_t render_mode = render_mode_of(view.mark);
        // A copy, because recolouring changes the image; the cached one stays as opened.
        LCh_image copy = *image(file, illuminant, observer, render_mode);
        if (object) {
            if (!image_LCh__has_object(copy, *object))
                throw workbench_error(400, file.name + " has no object " + std::to_string(*object));
            image_LCh__recolour_to_XYZ(copy, *object, {XYZ[0], XYZ[1], XYZ[2]}, illuminant,
                                       observer, true, render_mode, true);
        }
        const printer_mode device(view.printer);
        image_LCh_render_options options;
        options.illuminant = illuminant;
        options.observer = observer;
        // Chromatic adaptation applies only on screen, never when rendering for the printer.
        options.chromatic_adaptation = view.adapt && !view.printer;
        options.marking = true;
        options.render_mode = render_mode;
        options.recompute = true;
        workbench_pixels pixels;
        pixels.width = copy.image_width;
        pixels.height = copy.image_height;
        // From the task allocator, as GetImageData's records: it keeps a large block for the
        // next render, whichever worker asks.
        const std::size_t count = std::size_t{pixels.width} * pixels.height;
        // The custom deleter frees the block on every path, including exceptions from the render.
        const std::unique_ptr<__RGBA_coordinate, void (*)(void*)> records(
            static_cast<__RGBA_coordinate*>(CoTaskMemAlloc(count * sizeof(__RGBA_coordinate))),
            &CoTaskMemFree);
        // A failed allocation throws std::bad_alloc, which the catch below does not turn into a
        // workbench_error.
        if (!records)
            throw std::bad_alloc();
        image_LCh__render_RGBA_records(copy, options, records.get(), pixels.percent_in_gamut);
        pixels.rgba = component_session::rgba8(records.get(), count);
        return pixels;
    } catch (const E_tanagrin_error& error) {
        // Only library exceptions are converted; the 400 for an unknown object passes through
        // unchanged.
        throw workbench_error(422, file.name + " could not be rendered: " + library_message(error));
    }
}

std::vector<workbench_swatch>
workbench_library::swatches(const std::vector<workbench_file>& files,
                            std::vector<workbench_file_problem>& problems) {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<workbench_swatch> swatches;
    // The white matches the illuminant 1 and observer 1 that the XYZ of each swatch is computed
    // with below.
    const framework_triple white = framework__reference_white(1, 1);
    for (const workbench_file& file : files) {
        const std::string path = file.path.string();
        // Files that are not colour files are skipped without a problem being reported.
        if (!colour_file__is_colour_file(path))
            continue;
        try {
            std::optional<colour_set> set = colour_file__read(path);
            if (!set) {
                problems.push_back({file.name, "no colour could be read"});
                continue;
            }
            // index counts the entries of one file from 0 and is kept with each swatch.
            std::size_t index = 0;
            for (const colour_set_entry& entry : set->entries) {
                const colour& c = entry.value;
                const colour_coordinates XYZ = colour__get_CIE_XYZ_coordinate(c, 1, 1, 1, 5);
                const std::array<float, 3> triple{XYZ[0], XYZ[1], XYZ[2]};
                swatches.push_back({file.name, index++, c.name.value_or(""), triple,
                                    hex_of(plot__srgb_from_XYZ(triple, white))});
            }
        } catch (const E_tanagrin_error& error) {
            // A library error drops the rest of that file, but its swatches already added stay in
            // the answer.
            problems.push_back({file.name, library_message(error)});
        }
    }
    return swatches;
}

workbench_colour workbench_library::translate(const colour_target& target,
                                              const std::string& file_name,
                                              std::uint32_t illuminant, std::uint32_t observer) {
    std::lock_guard<std::mutex> hold(lock_);
    // Messages name the file as the request does, not by its place on the server.
    auto as_named = [&](std::string message) {
        if (!target.file.empty() && message.starts_with(target.file))
            message.replace(0, target.file.size(), file_name);
        return message;
    };
    try {
        std::string error;
        // A file target is read first so that an unreadable file is answered 422 with the reader's
        // own reason.
        if (target.form == colour_target_form::file &&
            !colour_target__read_file(target.file, error))
            throw workbench_error(422, as_named(error));
        colour_coordinates XYZ{};
        // A failed conversion is 404 for a file target, where the named colour is not in the file,
        // and 400 for any other form.
        if (!colour_target__to_XYZ(target, illuminant, observer, XYZ, error))
            throw workbench_error(target.form == colour_target_form::file ? 404 : 400,
                                  as_named(error));
        workbench_colour answer;
        answer.XYZ = {XYZ[0], XYZ[1], XYZ[2]};
        // Lab is computed from the XYZ built back into a colour under the same illuminant and
        // observer.
        const colour_coordinates Lab = colour__get_CIE_Lab_coordinate(
            colour__build_XYZ(XYZ, illuminant, observer), illuminant, observer, 1, 5);
        answer.Lab = {Lab[0], Lab[1], Lab[2]};
        answer.hex = hex_of(
            plot__srgb_from_XYZ(answer.XYZ, framework__reference_white(illuminant, observer)));
        return answer;
    } catch (const E_tanagrin_error& error) {
        throw workbench_error(422, "the colour could not be translated: " + library_message(error));
    }
}

std::string workbench_library::curve_svg(const std::array<float, 3>& XYZ, std::uint32_t illuminant,
                                         std::uint32_t observer) {
    std::lock_guard<std::mutex> hold(lock_);
    try {
        // The synthetic curve's grid (first wavelength and step) is passed on as it is, so the
        // chart plots exactly its samples.
        const spectral_curve curve =
            synthetic__reflectance_from_XYZ({XYZ[0], XYZ[1], XYZ[2]}, illuminant, observer);
        const plot_curve line = plot__curve_on_grid(
            plot__synthetic_curve_name(XYZ), curve.first_wavelength, curve.wavelength_step_size,
            curve.data, plot__srgb_from_XYZ(XYZ, framework__reference_white(illuminant, observer)));
        std::string svg, error;
        // The title names the method that made the curve, looked up from the curve's source
        // number.
        if (!plot__svg(plot__synthetic_title(XYZ, synthetic__method_name(curve.source_number)),
                       {line}, svg, error))
            throw workbench_error(422, "no chart for this colour: " + error);
        return svg;
    } catch (const E_tanagrin_error& error) {
        throw workbench_error(422, "no curve for this colour: " + library_message(error));
    }
}
