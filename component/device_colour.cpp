/*
 * Turns XYZ into device RGB through the framework client, picks a readable text colour for a
 * swatch, and scopes the printer flag so that translations made meanwhile target the printer.
 */
#include "component/device_colour.h"

#include "toolbox/environment/framework_client.h"

device_RGB image_support__device_RGB_of_XYZ(const __XYZ_coordinate& XYZ, ULONG illuminant,
                                            ULONG observer, bool chromatic_adaptation,
                                            int gamut_mode) {
    // The same device XYZ feeds both the translation and the gamut test, so the RGB and the
    // in-gamut answer describe one colour.
    const __XYZ_coordinate device_XYZ =
        chromatic_adaptation ? framework__adapt(XYZ, illuminant, observer, true, gamut_mode) : XYZ;
    const __RGB_coordinate RGB =
        framework__translate_XYZ_record(device_XYZ, illuminant, observer, true, gamut_mode);
    device_RGB result;
    result.R = RGB.R;
    result.G = RGB.G;
    result.B = RGB.B;
    result.in_gamut = framework__is_in_gamut(device_XYZ, illuminant, observer);
    return result;
}

void display_text_colour(std::uint16_t R, std::uint16_t G, std::uint16_t B, std::uint16_t& text_R,
                         std::uint16_t& text_G, std::uint16_t& text_B) {
    // Summed as int so three 16-bit values cannot wrap: 100+100+100 = 300 gives white (255) text,
    // 200+200+200 = 600 gives black.
    const int sum = int{R} + int{G} + int{B};
    const std::uint16_t text = sum < 384 ? 255 : 0;
    text_R = text_G = text_B = text;
}

printer_scope::printer_scope(bool printer) : printer_(printer) {
    if (printer_)
        framework__set_printer(true);
}

// Only a scope that set the flag clears it, so a non-printer scope leaves the flag as it found it.
printer_scope::~printer_scope() {
    if (printer_)
        framework__set_printer(false);
}
