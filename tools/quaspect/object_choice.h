#pragma once

// The object of an LCh image that a recolouring changes: by its id, or as the displayed object
// drawn at a pixel. The component recolours the last displayed object of the image's list; an
// image copy or the file itself is prepared so that this is the chosen object.

#include "toolbox/image/image_LCh.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct object_choice {
    std::optional<std::uint16_t> id;
    std::optional<std::array<std::uint32_t, 2>> pixel; // column, row from the top-left corner

    bool chosen() const { return id || pixel; }
};

// Reads "X,Y" (two whole numbers). False with the reason.
bool object_choice__parse_pixel(std::string_view text, std::array<std::uint32_t, 2>& pixel,
                                std::string& error);

// The displayed object the choice names; false with the reason (no such object, a hidden one, a
// pixel outside the image or on the background).
bool object_choice__find(const LCh_image& image, const object_choice& choice, std::uint16_t& id,
                         std::string& error);

// Makes the object the one the component recolours by moving it to the end of the list. False,
// with the reason and the image unchanged, when a displayed object after it shares a pixel with
// it: moved, it would be drawn over that object. Moved tells whether the list changed.
bool object_choice__make_principal(LCh_image& image, std::uint16_t id, bool& moved,
                                   std::string& error);

// A copy of an LCh image, in a folder of its own that goes with it, in which the chosen object is
// the one the component recolours. Needs the colour library started.
class principal_copy {
public:
    principal_copy() = default;
    principal_copy(const principal_copy&) = delete;
    principal_copy& operator=(const principal_copy&) = delete;
    ~principal_copy();

    // False with the reason when the image cannot be read or the choice cannot be made the
    // principal object. The copy is not written when the chosen object is already the principal.
    bool make(const std::string& image, const object_choice& choice, std::string& error);
    // The file to render: the copy, or the image itself when no copy was needed.
    const std::string& path() const { return path_; }
    std::uint16_t object() const { return object_; }

private:
    std::filesystem::path folder_;
    std::string path_;
    std::uint16_t object_ = 0;
};
