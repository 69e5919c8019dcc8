#pragma once

// Options every command sees.
struct tool_options {
    bool json = false;
};

#include <cstdint>

// A colour as the component's methods take it: CIE XYZ under an illuminant and an observer.
struct colour_request {
    float X = 0, Y = 0, Z = 0;
    std::uint32_t illuminant = 1;
    std::uint32_t observer = 1;
};

// Prints the component's four About properties, read through its interface.
int command__about(const tool_options& options);

// CIELab and CIE LCh of a colour, through the component's coordinate translations.
int command__lab(const tool_options& options, const colour_request& request);
int command__lch(const tool_options& options, const colour_request& request);

// The synthetic reflectance curve of a colour, made by the colour library itself.
int command__curve(const tool_options& options, const colour_request& request);
