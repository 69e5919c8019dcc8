#pragma once

// The words that name a curve source in the text colour files, and the source a reader sets from
// a kind and a detail text.

#include "toolbox/colour/curve.h"

#include <cstdint>
#include <string_view>

// "REAL" or "measured" give curve_source_measured, "SYNTHETIC" synthetic, "DESIGNED" designed,
// letter case ignored; any other text gives curve_source_undefined.
std::int32_t curve_source_text__kind(std::string_view word);

// Sets the curve's source from a kind and a detail text (an empty text or "(null)" counts as
// none): measured keeps the text as the measurement details with no instrument number; synthetic
// takes the text's integer value as the generator number; designed keeps the text as the
// designer; any other kind leaves the source undefined.
void curve_source_text__set(spectral_curve& curve, std::int32_t kind, std::string_view detail);
