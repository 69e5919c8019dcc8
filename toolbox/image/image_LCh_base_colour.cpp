/*
 * Computes, replaces and moves the base colour of LCh image objects, whose map stores each pixel
 * colour as hue, chroma and lightness offsets added to the object's base LCh. Calculation walks
 * the map's hue, chroma and lightness entries and feeds each absolute colour, weighted by its
 * pixel count, to the base-colour generator. Exchanging shifts every offset and statistics range
 * by the old base minus the new one, so absolute colours stay. Recolouring instead keeps the
 * offsets, replaces or shifts the base and can carry the change to linked objects. Recalculation
 * runs calculation then exchange inside a scope that may switch the generator's current method, so
 * the exchange records the method used.
 */
#include "toolbox/image/image_LCh_base_colour.h"

#include "toolbox/base_colour/base_colour_generator.h"
#include "toolbox/colour/colour_translation.h"
#include "toolbox/colour/tolerance.h"
#include "toolbox/colour/translate.h"
#include "toolbox/foundation/progress.h"

#include <string>

namespace {

// Turns the marking flag into the integer device argument of the colour translations: 1 when set,
// 0 otherwise.
std::int32_t device_argument(bool marking) {
    return marking ? 1 : 0;
}

// A colour that is already a reflectance is copied rather than translated; every other kind is
// translated under the pair and the device arguments.
colour to_reflectance(const colour& c, std::uint32_t illuminant, std::uint32_t observer,
                      bool marking, std::uint32_t render_mode) {
    if (c.kind == colour_reflectance)
        return colour__copy(c);
    return translate__colour_specification(c, colour_reflectance, illuminant, observer,
                                           device_argument(marking),
                                           static_cast<std::int32_t>(render_mode));
}

// Always translates, even a colour already in CIE LCh; a caller that wants an LCh input kept as
// given copies it itself, as the exchange does.
colour to_LCh(const colour& c, std::uint32_t illuminant, std::uint32_t observer, bool marking,
              std::uint32_t render_mode) {
    return translate__colour_specification(c, colour_CIE_LCh, illuminant, observer,
                                           device_argument(marking),
                                           static_cast<std::int32_t>(render_mode));
}

// Makes a generator method current for one calculation and restores the previous one after it,
// also when the calculation fails.
class generator_method_scope {
public:
    // The previous method is read first so that the destructor can restore it. A method of 0, or
    // one already current, leaves the generator as it is. switched_ holds what the set call
    // returned, so a switch that did not take is never undone.
    explicit generator_method_scope(std::uint32_t method)
        : previous_(base_colour_generator__current_method()) {
        if (method != 0 && method != previous_)
            switched_ = base_colour_generator__set_current_method(method);
    }
    // Restores only after a switch, and only when the earlier method was nonzero.
    ~generator_method_scope() {
        if (switched_ && previous_ != 0)
            base_colour_generator__set_current_method(previous_);
    }
    generator_method_scope(const generator_method_scope&) = delete;
    generator_method_scope& operator=(const generator_method_scope&) = delete;

private:
    // Method that was current at construction; the one the destructor restores.
    std::uint32_t previous_;
    // Stays false unless the constructor's set call reported success.
    bool switched_ = false;
};

// Gives the object a new base (as stored and as CIE LCh) and marks its display values stale.
void set_base(LCh_object& object, const colour& base, const colour& base_LCh) {
    object.base_colour = colour__copy(base);
    object.base_LCh = colour__copy(base_LCh);
    object.rgb_stale = true;
}

// The target as an unnamed-or-named reflectance and its CIE LCh.
struct recolour_target {
    colour reflectance;
    colour LCh;
};

// old is a copy taken before set_base overwrites base_LCh, because both the deltas and the
// equality test need the previous base. The deltas are new minus old and are not wrapped: old h
// 350 and new h 10 give dh -340, and shift_base_colour normalises the angle it builds from it.
void recolour(LCh_image& image, std::uint16_t id, const recolour_target& target,
              std::uint32_t illuminant, std::uint32_t observer, bool marking,
              std::uint32_t render_mode, bool carry_links) {
    LCh_object& object = image_LCh__get_object(image, id);
    const colour_coordinates old = object.base_LCh.coordinates;
    set_base(object, target.reflectance, target.LCh);
    if (!carry_links)
        return;
    const colour_coordinates& now = target.LCh.coordinates;
    const float dL = now[0] - old[0];
    const float dC = now[1] - old[1];
    const float dh = now[2] - old[2];
    // A reachable object whose base matches the old base within tolerance on all three coordinates
    // takes the very same target, reflectance name included. Any other object moves its own base
    // by (dL, dC, dh), so it keeps its distance from this object's base.
    for (std::uint16_t linked : image_LCh__reachable_objects(image, id, false)) {
        LCh_object& other = image_LCh__get_object(image, linked);
        const colour_coordinates& base = other.base_LCh.coordinates;
        if (tolerance__equal(base[0], old[0]) && tolerance__equal(base[1], old[1]) &&
            tolerance__equal(base[2], old[2]))
            set_base(other, target.reflectance, target.LCh);
        else
            image_LCh__shift_base_colour(image, linked, dL, dC, dh, illuminant, observer, marking,
                                         render_mode);
    }
}

} // namespace

// Statistics and offsets are relative to the base, so each is added to base_LCh: the generator's
// ranges are each min and max plus the base, and each pixel colour is the base plus the offsets of
// its three levels. For example, L0 50 with a lightness offset of -5 is fed as L 45, weighted by
// the entry's pixel count. Without hue entries it returns a default colour before the generator is
// touched.
colour image_LCh__calculate_object_base_colour(const LCh_object& object, std::uint32_t illuminant,
                                               std::uint32_t observer) {
    const LCh_colour_map& map = object.map;
    if (map.hues.empty())
        return colour{};
    const colour_coordinates& base = object.base_LCh.coordinates;
    const float L0 = base[0];
    const float C0 = base[1];
    const float h0 = base[2];
    const LCh_statistics& s = object.statistics;
    // Progress advances once per hue entry.
    progress_range progress("Calculating Base Colour...",
                            static_cast<std::uint32_t>(map.hues.size()));
    // Begin, the include calls and end run as one sequence on the generator's current method; the
    // result is what end_calculating returns.
    base_colour_generator__begin_calculating(s.lightness_min + L0, s.lightness_max + L0,
                                             s.chroma_min + C0, s.chroma_max + C0, s.hue_start + h0,
                                             s.hue_end + h0);
    for (const LCh_hue_entry& hue : map.hues) {
        for (std::uint32_t c = 0; c < hue.chroma_count; ++c) {
            // Each hue owns chroma_count chromas from first_chroma on, and each chroma owns
            // lightness_count lightnesses from first_lightness on.
            const LCh_chroma_entry& chroma = map.chromas[hue.first_chroma + c];
            for (std::uint32_t l = 0; l < chroma.lightness_count; ++l) {
                const LCh_lightness_entry& entry = map.lightnesses[chroma.first_lightness + l];
                base_colour_generator__include_colour(L0 + entry.offset, C0 + chroma.offset,
                                                      h0 + hue.offset, entry.pixels);
            }
        }
        progress.step();
    }
    // The generator's result is taken as LCh coordinates under the given illuminant and observer.
    return colour__build_LCh(base_colour_generator__end_calculating(), illuminant, observer);
}

colour image_LCh__calculate_base_colour(const LCh_image& image, std::uint16_t id,
                                        std::uint32_t illuminant, std::uint32_t observer) {
    return image_LCh__calculate_object_base_colour(image_LCh__get_object(image, id), illuminant,
                                                   observer);
}

// The new base is a reflectance carrying new_colour's name. Its LCh is new_colour itself when that
// is already CIE LCh; otherwise it is translated from the reflectance. Offsets and ranges move by
// old minus new: with old L 50 and offset 10 (absolute 60), a new L of 55 gives dL -5, and the
// offset becomes 5, still 60. Hue offsets are not wrapped. rgb_stale is left as it is.
void image_LCh__exchange_object_base_colour(LCh_object& object, const colour& new_colour,
                                            std::uint32_t illuminant, std::uint32_t observer,
                                            bool marking, std::uint32_t render_mode) {
    progress_range progress("Replacing Base Colour...",
                            static_cast<std::uint32_t>(object.map.hues.size()));
    colour base = to_reflectance(new_colour, illuminant, observer, marking, render_mode);
    colour__set_name(base, new_colour.name);
    colour new_LCh = new_colour.kind == colour_CIE_LCh
                         ? colour__copy(new_colour)
                         : to_LCh(base, illuminant, observer, marking, render_mode);

    // old refers into base_LCh, so all three deltas must be taken before base_LCh is replaced at
    // the end.
    const colour_coordinates& old = object.base_LCh.coordinates;
    const float dL = old[0] - new_LCh.coordinates[0];
    const float dC = old[1] - new_LCh.coordinates[1];
    const float dh = old[2] - new_LCh.coordinates[2];
    for (LCh_hue_entry& hue : object.map.hues) {
        hue.offset += dh;
        progress.step();
    }
    for (LCh_chroma_entry& chroma : object.map.chromas)
        chroma.offset += dC;
    for (LCh_lightness_entry& entry : object.map.lightnesses)
        entry.offset += dL;
    LCh_statistics& s = object.statistics;
    s.hue_start += dh;
    s.hue_end += dh;
    s.chroma_min += dC;
    s.chroma_max += dC;
    s.lightness_min += dL;
    s.lightness_max += dL;

    object.base_colour = std::move(base);
    object.base_LCh = std::move(new_LCh);
    // Records the method current at this moment; during a recalculation with a nonzero method that
    // switched successfully, this is that method.
    object.generator_method = base_colour_generator__current_method();
}

void image_LCh__exchange_base_colour(LCh_image& image, std::uint16_t id, const colour& new_colour,
                                     std::uint32_t illuminant, std::uint32_t observer, bool marking,
                                     std::uint32_t render_mode) {
    image_LCh__exchange_object_base_colour(image_LCh__get_object(image, id), new_colour, illuminant,
                                           observer, marking, render_mode);
}

// Returns before any progress or method switch when the object has no hue entries. The scope
// covers both the calculation and the exchange, so the exchange stores the switched method in
// generator_method. The previous method comes back when the function returns.
void image_LCh__recalculate_object_base_colour(LCh_object& object, std::uint32_t illuminant,
                                               std::uint32_t observer, bool marking,
                                               std::uint32_t render_mode, std::uint32_t method) {
    if (object.map.hues.empty())
        return;
    progress_range progress("Re-Calculating Base Colour...", 2);
    generator_method_scope scope(method);
    const colour base = image_LCh__calculate_object_base_colour(object, illuminant, observer);
    progress.step();
    image_LCh__exchange_object_base_colour(object, base, illuminant, observer, marking,
                                           render_mode);
    progress.step();
}

void image_LCh__recalculate_base_colour(LCh_image& image, std::uint16_t id,
                                        std::uint32_t illuminant, std::uint32_t observer,
                                        bool marking, std::uint32_t render_mode) {
    // Passing 0 keeps the generator's current method.
    image_LCh__recalculate_object_base_colour(image_LCh__get_object(image, id), illuminant,
                                              observer, marking, render_mode, 0);
}

// Objects are recalculated in list order with the current method. An object without hue entries is
// left unchanged by the callee but still steps the progress.
void image_LCh__recalculate_all_base_colours(LCh_image& image, std::uint32_t illuminant,
                                             std::uint32_t observer, bool marking,
                                             std::uint32_t render_mode) {
    progress_range progress("Re-Calculating Base Colours...",
                            static_cast<std::uint32_t>(image.objects.size()));
    for (LCh_object& object : image.objects) {
        image_LCh__recalculate_object_base_colour(object, illuminant, observer, marking,
                                                  render_mode, 0);
        progress.step();
    }
}

// Walks from the back, so the first displayed object found is the last one in list order.
std::uint16_t image_LCh__principal_object(const LCh_image& image) {
    for (auto it = image.objects.rbegin(); it != image.objects.rend(); ++it)
        if (it->displayed)
            return it->object_id;
    return image.objects.empty() ? 0 : image.objects.back().object_id;
}

void image_LCh__recolour_to_XYZ(LCh_image& image, std::uint16_t id, const colour_coordinates& XYZ,
                                std::uint32_t illuminant, std::uint32_t observer, bool marking,
                                std::uint32_t render_mode, bool carry_links) {
    image_LCh__get_object(image, id); // a missing object fails before any translation
    // The XYZ is built into a colour under the pair, made a reflectance and stripped of any name.
    // The LCh is then taken from that reflectance, so both halves of the target come from the same
    // reflectance.
    recolour_target target;
    target.reflectance = to_reflectance(colour__build_XYZ(XYZ, illuminant, observer), illuminant,
                                        observer, marking, render_mode);
    colour__set_name(target.reflectance, std::nullopt);
    target.LCh = to_LCh(target.reflectance, illuminant, observer, marking, render_mode);
    recolour(image, id, target, illuminant, observer, marking, render_mode, carry_links);
}

void image_LCh__recolour_to_colour(LCh_image& image, std::uint16_t id, const colour& target_colour,
                                   std::uint32_t illuminant, std::uint32_t observer, bool marking,
                                   std::uint32_t render_mode, bool carry_links) {
    // Fails for a missing id before any translation, as the XYZ variant does.
    image_LCh__get_object(image, id);
    recolour_target target;
    // Unlike the exchange, an LCh target is not copied: its LCh is taken from the reflectance, and
    // the reflectance keeps the target's name.
    target.reflectance = to_reflectance(target_colour, illuminant, observer, marking, render_mode);
    colour__set_name(target.reflectance, target_colour.name);
    target.LCh = to_LCh(target.reflectance, illuminant, observer, marking, render_mode);
    recolour(image, id, target, illuminant, observer, marking, render_mode, carry_links);
}

void image_LCh__shift_base_colour(LCh_image& image, std::uint16_t id, float dL, float dC, float dh,
                                  std::uint32_t illuminant, std::uint32_t observer, bool marking,
                                  std::uint32_t render_mode) {
    // The shifted LCh keeps the illuminant and observer of the object's own base_LCh, while the
    // reflectance uses the pair passed in. Only the hue is normalised; lightness and chroma take
    // the plain sums.
    LCh_object& object = image_LCh__get_object(image, id);
    const colour_coordinates& base = object.base_LCh.coordinates;
    const colour shifted =
        colour__build_LCh({base[0] + dL, base[1] + dC, colour__normalise_hue_angle(base[2] + dh)},
                          object.base_LCh.illuminant, object.base_LCh.observer);
    const colour reflectance = to_reflectance(shifted, illuminant, observer, marking, render_mode);
    set_base(object, reflectance, shifted);
}
