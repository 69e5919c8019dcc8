#pragma once

#include "tools/quaspect/commands.h"

#include <CLI/CLI.hpp>

#include <cstdint>

// Command-line pieces that several groups of commands share.

// The positional X Y Z of a colour and its --illuminant and --observer options.
CLI::App* cli__add_colour_arguments(CLI::App* command, colour_request& request);

// The --illuminant and --observer options alone.
void cli__add_pair_options(CLI::App* command, std::uint32_t& illuminant, std::uint32_t& observer);
