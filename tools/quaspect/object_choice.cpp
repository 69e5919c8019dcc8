/*
 * Chooses an object of an LCh image, by id or by a pixel it covers, and makes it the principal
 * object by moving it to the end of the object list. The move is refused when a later displayed
 * object overlaps it. principal_copy ties these steps together: it opens the image, finds and
 * moves the object, and, when a move was needed, writes the changed image into a fresh temporary
 * folder that its destructor removes. path_ then names the copy, otherwise the original.
 * for_each_run shifts runs from object to image coordinates and clips them, so the overlap test
 * only sees pixels inside the image.
 */
#include "tools/quaspect/object_choice.h"

#include "toolbox/image/image_LCh_base_colour.h"
#include "toolbox/image/image_LCh_read.h"
#include "toolbox/image/image_LCh_render.h"
#include "toolbox/image/image_LCh_write.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <vector>

namespace {

// Calls visit(row, first column, length) for each run of the object, in image coordinates and
// cut to the image.
template <typename Visit>
void for_each_run(const LCh_image& image, const LCh_object& object, Visit visit) {
    // The offsets are in 64 bits, so a negative offset or the sum of two 32-bit values cannot
    // wrap.
    const std::int64_t left = std::int64_t{object.x} - std::int64_t{image.origin_x};
    const std::int64_t top = std::int64_t{object.y} - std::int64_t{image.origin_y};
    for (const LCh_run& run : object.map.runs) {
        const std::int64_t row = top + run.y;
        const std::int64_t first = left + run.x;
        // An empty run, or one whose start lies outside the image, is skipped. A run that starts
        // inside is cut at the right edge: width 100, first 95, length 10 gives 5.
        if (row < 0 || row >= image.image_height || first < 0 || first >= image.image_width ||
            run.length == 0)
            continue;
        const std::int64_t length = std::min<std::int64_t>(run.length, image.image_width - first);
        visit(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(first),
              static_cast<std::uint32_t>(length));
    }
}

std::string object_name(const LCh_object& object) {
    std::string text = "object " + std::to_string(object.object_id);
    // The name is added only when present and non-empty, as in: object 3 "sky".
    if (object.object_name && !object.object_name->empty())
        text += " \"" + *object.object_name + "\"";
    return text;
}

} // namespace

bool object_choice__parse_pixel(std::string_view text, std::array<std::uint32_t, 2>& pixel,
                                std::string& error) {
    const std::size_t comma = text.find(',');
    auto number = [](std::string_view part, std::uint32_t& value) {
        // from_chars accepts no sign or space and must consume the whole part. So "12,40" parses,
        // while "12, 40" and "-1,3" fail, as does a number above the uint32 range.
        const auto [end, status] = std::from_chars(part.data(), part.data() + part.size(), value);
        return status == std::errc() && end == part.data() + part.size() && !part.empty();
    };
    // The split is at the first comma, so "1,2,3" leaves "2,3" as Y and fails.
    if (comma != std::string_view::npos && number(text.substr(0, comma), pixel[0]) &&
        number(text.substr(comma + 1), pixel[1]))
        return true;
    error.assign(1, '\'').append(text).append("' is no pixel of the form X,Y (whole numbers)");
    return false;
}

bool object_choice__find(const LCh_image& image, const object_choice& choice, std::uint16_t& id,
                         std::string& error) {
    // A pixel takes precedence over an id. Without a pixel, choice.id is dereferenced, so one of
    // the two must be set.
    if (choice.pixel) {
        const auto [x, y] = *choice.pixel;
        if (x >= image.image_width || y >= image.image_height) {
            error = "the pixel " + std::to_string(x) + "," + std::to_string(y) +
                    " lies outside the image of " + std::to_string(image.image_width) + " x " +
                    std::to_string(image.image_height) + " pixels";
            return false;
        }
        const std::optional<std::uint16_t> at = image_LCh__object_at(image, x, y);
        if (!at) {
            error = "no displayed object is drawn at the pixel " + std::to_string(x) + "," +
                    std::to_string(y) + " (the background)";
            return false;
        }
        id = *at;
        return true;
    }
    if (!image_LCh__has_object(image, *choice.id)) {
        error = "the image has no object " + std::to_string(*choice.id) + " (see quaspect info)";
        return false;
    }
    if (!image_LCh__object_displayed(image, *choice.id)) {
        error = object_name(image_LCh__get_object(image, *choice.id)) +
                " is hidden: a recolouring of it would not show";
        return false;
    }
    id = *choice.id;
    return true;
}

bool object_choice__make_principal(LCh_image& image, std::uint16_t id, bool& moved,
                                   std::string& error) {
    // moved is cleared first, so it is false on every early return.
    moved = false;
    const auto chosen = std::find_if(image.objects.begin(), image.objects.end(),
                                     [id](const LCh_object& o) { return o.object_id == id; });
    if (chosen == image.objects.end()) {
        error = "the image has no object " + std::to_string(id);
        return false;
    }
    // An object that is already principal needs no change: success with moved false.
    if (image_LCh__principal_object(image) == id)
        return true;
    // Only the displayed objects drawn after the chosen one could cover it.
    const std::size_t width = image.image_width;
    // There is one flag per image pixel, set where the chosen object draws.
    std::vector<bool> covered(width * image.image_height);
    for_each_run(image, *chosen, [&](std::uint32_t row, std::uint32_t first, std::uint32_t length) {
        std::fill_n(covered.begin() + static_cast<std::ptrdiff_t>(row * width + first), length,
                    true);
    });
    // Objects earlier in the list are drawn beneath the chosen one, and hidden ones do not show,
    // so only later displayed objects are tested.
    for (auto later = std::next(chosen); later != image.objects.end(); ++later) {
        if (!later->displayed)
            continue;
        std::optional<std::array<std::uint32_t, 2>> shared;
        for_each_run(image, *later,
                     [&](std::uint32_t row, std::uint32_t first, std::uint32_t length) {
                         // The scan stops at the first shared pixel, which the message then
                         // reports.
                         for (std::uint32_t x = first; !shared && x < first + length; ++x)
                             if (covered[row * width + x])
                                 shared = std::array<std::uint32_t, 2>{x, row};
                     });
        if (shared) {
            error = object_name(*chosen) + " lies under " + object_name(*later) +
                    " (at the pixel " + std::to_string((*shared)[0]) + "," +
                    std::to_string((*shared)[1]) +
                    "); the component recolours the object drawn last, and drawing " +
                    object_name(*chosen) + " last would cover it";
            return false;
        }
    }
    // The chosen object moves to the end and the others keep their order: A B C D with B chosen
    // gives A C D B.
    std::rotate(chosen, std::next(chosen), image.objects.end());
    moved = true;
    return true;
}

principal_copy::~principal_copy() {
    // folder_ is empty when no copy was made. Removal errors are ignored because a destructor has
    // no way to report them.
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

bool principal_copy::make(const std::string& image, const object_choice& choice,
                          std::string& error) {
    path_ = image;
    std::optional<LCh_image> opened;
    // opened stays empty for a file that is not a valid LCh image, and so does an image without
    // objects falls into the same error.
    if (image_LCh__is_valid_file(image))
        opened = image_LCh__open(image, 1, 1, true, 5, true);
    if (!opened || opened->objects.empty()) {
        error = image + " is not a valid LCh image";
        return false;
    }
    bool moved = false;
    if (!object_choice__find(*opened, choice, object_, error) ||
        !object_choice__make_principal(*opened, object_, moved, error))
        return false;
    // Without a move, path_ stays the original image and no copy is written.
    if (!moved)
        return true;
    // mkdtemp replaces the XXXXXX in place, hence the writable string buffer.
    std::string folder = (std::filesystem::temp_directory_path() / "quaspect-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        error = "no temporary folder for the image copy can be made";
        return false;
    }
    // folder_ is set before the write, so the destructor removes the folder even when the write
    // fails.
    folder_ = folder;
    const std::string copy = (folder_ / "image.lch").string();
    if (!image_LCh__write(copy, *opened)) {
        error = "the image copy cannot be written in " + folder;
        return false;
    }
    // path_ is switched to the copy only after the write succeeds.
    path_ = copy;
    return true;
}
