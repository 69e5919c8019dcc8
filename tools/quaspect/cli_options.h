#pragma once

#include "tools/quaspect/commands.h"

#include <CLI/CLI.hpp>

#include <cstdint>

// Command-line pieces that several groups of commands share.

// A colour in any of its forms: the positional X Y Z, or instead one of --lab L a b, --lch L C h
// (hue in degrees), --srgb '#rrggbb' and --colour FILE [--index N | --name NAME]; and the
// --illuminant and --observer options. Exactly one form is taken (cli__check_colours); the colour
// reaches the request as CIE XYZ under its pair (cli__resolve_colours). `alternative`, when
// given, is one more form the command itself handles (it then counts against the others).
CLI::App* cli__add_colour_arguments(CLI::App* command, colour_request& request,
                                    CLI::Option* alternative = nullptr);

// The standard and the batch of a difference, each in any form: --standard-lab ...,
// --batch-srgb ..., and positional numbers that give, standard first, the X Y Z of each colour
// not given otherwise.
void cli__add_difference_colours(CLI::App* command, difference_request& request);

// --object ID and --at X,Y (one of them): the object of an image to recolour.
void cli__add_object_choice(CLI::App* command, object_choice& choice);

// The --illuminant and --observer options alone.
void cli__add_pair_options(CLI::App* command, std::uint32_t& illuminant, std::uint32_t& observer);

// After parsing: checks that each colour of the command that was parsed comes in exactly one
// form with sound numbers; raises CLI::ValidationError otherwise.
void cli__check_colours();

// Before the command runs: turns the colours of the parsed command into CIE XYZ, starting the
// colour library only when a form needs it. The tool's exit status: 0, or 1 after one line
// telling why (a colour file that gives no colour, an index or name it does not hold).
int cli__resolve_colours();
