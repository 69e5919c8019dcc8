#pragma once

#include <CLI/CLI.hpp>

// Command-line checks of the numbers a colour is made of. A number that is not finite, or that no
// colour measured against a white of Y = 100 could have, is bad usage with a message naming the
// accepted range, so that nothing is computed or stored from it.

// Tristimulus values: finite and from 0 to 100000.
const CLI::Validator& number_check__tristimulus();
