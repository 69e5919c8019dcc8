#pragma once

// Device RGB for the tile and the backgrounds, on the monitor or, while the printer flag is set,
// the printer.

#include "marshalling/shared_definitions.h"

#include <cstdint>

struct device_RGB {
    std::uint16_t R = 0, G = 0, B = 0;
    bool in_gamut = false;
};

// The gamut-mode code passed to every device translation: 2 marks out-of-gamut colours in
// black, 5 does not.
inline int image_support__gamut_mode(bool mark_out_of_gamut_in_black) {
    return mark_out_of_gamut_in_black ? 2 : 5;
}

// Adapted to the device white first when asked (adaptation switch on), then translated with the
// device record translation; the in-gamut answer is the device's for the same XYZ.
device_RGB image_support__device_RGB_of_XYZ(const __XYZ_coordinate& XYZ, ULONG illuminant,
                                            ULONG observer, bool chromatic_adaptation,
                                            int gamut_mode);

// White text on dark colours (R + G + B below 384), black text on light ones.
void display_text_colour(std::uint16_t R, std::uint16_t G, std::uint16_t B, std::uint16_t& text_R,
                         std::uint16_t& text_G, std::uint16_t& text_B);

// Sets the process-wide printer flag for the life of the scope when asked, and always clears it
// again, whether the call succeeds or fails.
class printer_scope {
public:
    explicit printer_scope(bool printer);
    ~printer_scope();
    printer_scope(const printer_scope&) = delete;
    printer_scope& operator=(const printer_scope&) = delete;

private:
    bool printer_;
};
