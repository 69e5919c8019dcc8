#pragma once

#include <string>

// Library start of the foundation: seeds the C random-number generator with the calendar time,
// writes the library banner to the message sink and sets up the progress tracker's root frame.
void foundation__start();

// Library shutdown of the foundation: frees the progress tracker's frames.
void foundation__stop();

// The banner written by foundation__start, each line boxed in asterisks to 57 characters.
std::string foundation__banner();
