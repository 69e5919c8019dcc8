#pragma once

// Separation: new objects of an LCh image made from parts of an existing object (the pixels in
// an area, the colours meeting a colour criterion, or both, with colours possibly changed on
// the way), and automatic separation into clusters of similar colour. The source object is never
// changed; every result is a new object of the same image with the next unused id, and an
// operation that fails leaves no object behind.
//
// `marking` and `render_mode` are the device arguments of the colour translations involved;
// `render_mode` is also the new objects' render mode. An area alone is tested on the colours under
// the request's illuminant and observer; colour criteria see the colours as stored, and the new
// objects keep them.

#include "toolbox/image/image_LCh.h"
#include "toolbox/image/separation_criteria.h"

#include <cstdint>
#include <vector>

// Applies the request to one object and answers the new object's id; when no pixel was selected
// the new object has no colours. With neither criterion the result is a duplicate of the object;
// with the automatic colour criterion it is the automatic separation of the area (or of the whole
// object).
std::vector<std::uint16_t> image_LCh__separate_object(LCh_image& image, std::uint16_t object_id,
                                                      const separation_request& request,
                                                      std::uint32_t illuminant,
                                                      std::uint32_t observer, bool marking,
                                                      std::uint32_t render_mode);

// Applies the same request to each listed object in turn; the new ids, each once, without the
// new objects that have no colours (they stay in the image).
std::vector<std::uint16_t>
image_LCh__separate_objects(LCh_image& image, const std::vector<std::uint16_t>& object_ids,
                            const separation_request& request, std::uint32_t illuminant,
                            std::uint32_t observer, bool marking, std::uint32_t render_mode);

// Splits the object (or the part of it that the area criterion selects) into clusters: the
// colours within `tolerance` by `formula` of the "arithmetic_mode" base colour of what is left
// become one new object, until no colour is left. Clusters come out in the order found, each with
// its base colour from the generator method that was current on entry, which is current again on
// return (also after an error). Every formula number is taken: one whose difference is always 0
// (CMC l:c, unknown numbers, M&S 89 while it is off) puts every colour in one cluster, and the
// signed hue difference takes each colour whose difference is at most the tolerance. A negative
// or NaN tolerance or a missing "arithmetic_mode" method is refused with a warning and makes
// nothing.
std::vector<std::uint16_t>
image_LCh__automatic_separation(float tolerance, std::uint32_t formula, LCh_image& image,
                                std::uint16_t object_id, const separation_area& area,
                                std::uint32_t illuminant, std::uint32_t observer, bool marking,
                                std::uint32_t render_mode);

// Separates every object of the image that has colours automatically (CIE Lab Delta E within
// `tolerance`) and hides each object that was split; answers every new id. What an imported
// photograph goes through, so that its regions of similar colour become objects.
std::vector<std::uint16_t> image_LCh__separate_image_by_colour(LCh_image& image, float tolerance,
                                                               std::uint32_t illuminant,
                                                               std::uint32_t observer, bool marking,
                                                               std::uint32_t render_mode);
