#pragma once

// Base colours of LCh image objects: calculating one from the colour map with a base-colour
// generator, exchanging it while every pixel keeps its colour, and recolouring an object (and
// the objects linked from it) to a target colour while every offset stays.
//
// `marking` and `render_mode` are the device arguments of the colour translations involved.

#include "toolbox/colour/colour.h"
#include "toolbox/image/image_LCh.h"

#include <cstdint>

// The current generator's base colour of the object's colours, as CIE LCh under the pair; an
// undefined colour for an object without hue entries.
colour image_LCh__calculate_object_base_colour(const LCh_object& object, std::uint32_t illuminant,
                                               std::uint32_t observer);
colour image_LCh__calculate_base_colour(const LCh_image& image, std::uint16_t id,
                                        std::uint32_t illuminant, std::uint32_t observer);

// The base colour becomes `new_colour` (as a reflectance, under its own name) and the offsets
// change by the old base minus the new one, so every pixel keeps its absolute colour.
void image_LCh__exchange_object_base_colour(LCh_object& object, const colour& new_colour,
                                            std::uint32_t illuminant, std::uint32_t observer,
                                            bool marking, std::uint32_t render_mode);
void image_LCh__exchange_base_colour(LCh_image& image, std::uint16_t id, const colour& new_colour,
                                     std::uint32_t illuminant, std::uint32_t observer, bool marking,
                                     std::uint32_t render_mode);

// Calculates and exchanges. A nonzero `method` is made the current generator for the
// calculation and the previous one restored afterwards; 0 uses the current one. An object
// without hue entries is left as it is.
void image_LCh__recalculate_object_base_colour(LCh_object& object, std::uint32_t illuminant,
                                               std::uint32_t observer, bool marking,
                                               std::uint32_t render_mode, std::uint32_t method);
void image_LCh__recalculate_base_colour(LCh_image& image, std::uint16_t id,
                                        std::uint32_t illuminant, std::uint32_t observer,
                                        bool marking, std::uint32_t render_mode);
void image_LCh__recalculate_all_base_colours(LCh_image& image, std::uint32_t illuminant,
                                             std::uint32_t observer, bool marking,
                                             std::uint32_t render_mode);

// The object an application recolours when it names none: the last object, in list order, whose
// displayed flag is set; when none is displayed, the last object. 0 for an image without objects.
std::uint16_t image_LCh__principal_object(const LCh_image& image);

// Recolours the object to the target while its offsets stay, so every pixel moves by the same
// difference; rgb_stale is set. With `carry_links`, every object reachable from it whose base
// LCh equalled its old one receives the same target, and every other one is shifted by the same
// difference.
void image_LCh__recolour_to_XYZ(LCh_image& image, std::uint16_t id, const colour_coordinates& XYZ,
                                std::uint32_t illuminant, std::uint32_t observer, bool marking,
                                std::uint32_t render_mode, bool carry_links);
void image_LCh__recolour_to_colour(LCh_image& image, std::uint16_t id, const colour& target,
                                   std::uint32_t illuminant, std::uint32_t observer, bool marking,
                                   std::uint32_t render_mode, bool carry_links);

// Moves the base LCh by (dL, dC, dh), hue normalised; the base colour becomes that LCh as a
// reflectance and rgb_stale is set. The offsets stay.
void image_LCh__shift_base_colour(LCh_image& image, std::uint16_t id, float dL, float dC, float dh,
                                  std::uint32_t illuminant, std::uint32_t observer, bool marking,
                                  std::uint32_t render_mode);
