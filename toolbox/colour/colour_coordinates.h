#pragma once

#include <array>

// Three coordinates of a colour space, their meaning given by the colour kind: X, Y, Z (Y = 100
// for the perfect white); x, y, z; x, y, Y; L*, a*, b*; L*, u*, v*; L*, C*, h (radians, in
// (-pi, pi]); Hunter L, a, b.
using colour_coordinates = std::array<float, 3>;
