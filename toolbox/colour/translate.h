#pragma once

// Element conversions between CIE XYZ and its derived spaces: chromaticity xyz and xyY, CIE
// L*a*b*, CIE L*u*v*, CIE L*C*h (hue in radians) and Hunter Lab.
//
// Arithmetic is single precision; powers, roots and trigonometry are evaluated in double and
// rounded back, cube roots as a power with the single-precision exponent 1/3. XYZ are on the
// scale where the perfect white has Y = 100. The conversions never fail: dark inputs take their
// documented branches, and the xyz and Hunter Lab inverses give what IEEE arithmetic gives for
// y = 0 or L = 0.
//
// The conversions that need the reference white come in two forms: with the (illuminant,
// observer) pair, whose white the Framework supplies, and with the white (Xn, Yn, Zn) itself.

#include "toolbox/colour/colour_coordinates.h"

#include <cstdint>

// --- From XYZ ---------------------------------------------------------------------------------
// x, y, z; for X + Y + Z <= 0.000499 the white's chromaticity.
colour_coordinates translate__XYZ_to_xyz(const colour_coordinates& XYZ, std::uint32_t illuminant,
                                         std::uint32_t observer);
colour_coordinates translate__XYZ_to_xyz(const colour_coordinates& XYZ,
                                         const colour_coordinates& white);
// x, y, Y; for X + Y + Z <= 0.000499 the white's x and y with Y = 0.
colour_coordinates translate__XYZ_to_xyY(const colour_coordinates& XYZ, std::uint32_t illuminant,
                                         std::uint32_t observer);
colour_coordinates translate__XYZ_to_xyY(const colour_coordinates& XYZ,
                                         const colour_coordinates& white);
// CIE 1976 L*a*b* (CIE 15), with the linear segment below 0.008856; no lower clamp.
colour_coordinates translate__XYZ_to_Lab(const colour_coordinates& XYZ, std::uint32_t illuminant,
                                         std::uint32_t observer);
colour_coordinates translate__XYZ_to_Lab(const colour_coordinates& XYZ,
                                         const colour_coordinates& white);
// CIE 1976 L*u*v*; (0, 0, 0) when X + Y + Z < 0.000501.
colour_coordinates translate__XYZ_to_Luv(const colour_coordinates& XYZ, std::uint32_t illuminant,
                                         std::uint32_t observer);
colour_coordinates translate__XYZ_to_Luv(const colour_coordinates& XYZ,
                                         const colour_coordinates& white);
// By way of L*a*b*.
colour_coordinates translate__XYZ_to_LCh(const colour_coordinates& XYZ, std::uint32_t illuminant,
                                         std::uint32_t observer);
colour_coordinates translate__XYZ_to_LCh(const colour_coordinates& XYZ,
                                         const colour_coordinates& white);
// Hunter Lab; (0, 0, 0) when Y < 0.000501.
colour_coordinates translate__XYZ_to_Hunter_Lab(const colour_coordinates& XYZ,
                                                std::uint32_t illuminant, std::uint32_t observer);
colour_coordinates translate__XYZ_to_Hunter_Lab(const colour_coordinates& XYZ,
                                                const colour_coordinates& white);

// --- To XYZ -----------------------------------------------------------------------------------
// (0, 0, 0) unless y > 0.000499.
colour_coordinates translate__xyY_to_XYZ(const colour_coordinates& xyY);
// The luminance is lost in xyz: the result has Y = 55.
colour_coordinates translate__xyz_to_XYZ(const colour_coordinates& xyz);
colour_coordinates translate__Lab_to_XYZ(const colour_coordinates& Lab, std::uint32_t illuminant,
                                         std::uint32_t observer);
colour_coordinates translate__Lab_to_XYZ(const colour_coordinates& Lab,
                                         const colour_coordinates& white);
// (0, 0, 0) when L* < 0.000501.
colour_coordinates translate__Luv_to_XYZ(const colour_coordinates& Luv, std::uint32_t illuminant,
                                         std::uint32_t observer);
colour_coordinates translate__Luv_to_XYZ(const colour_coordinates& Luv,
                                         const colour_coordinates& white);
// By way of L*a*b*.
colour_coordinates translate__LCh_to_XYZ(const colour_coordinates& LCh, std::uint32_t illuminant,
                                         std::uint32_t observer);
colour_coordinates translate__LCh_to_XYZ(const colour_coordinates& LCh,
                                         const colour_coordinates& white);
colour_coordinates translate__Hunter_Lab_to_XYZ(const colour_coordinates& Lab,
                                                std::uint32_t illuminant, std::uint32_t observer);
colour_coordinates translate__Hunter_Lab_to_XYZ(const colour_coordinates& Lab,
                                                const colour_coordinates& white);

// --- Direct pairs -----------------------------------------------------------------------------
colour_coordinates translate__xyY_to_xyz(const colour_coordinates& xyY);
// C* = (a*^2 + b*^2)^0.5, h = atan2(b*, a*) normalised; a neutral colour has h = 0.
colour_coordinates translate__Lab_to_LCh(const colour_coordinates& Lab);
colour_coordinates translate__LCh_to_Lab(const colour_coordinates& LCh);

// Wraps a hue angle (radians) into (-pi + 0.000499, pi + 0.000499] by whole turns. Infinities
// and NaN have no direction and give NaN.
float colour__normalise_hue_angle(float h);
