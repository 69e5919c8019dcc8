#pragma once

#include <string>
#include <string_view>

// Text from a file (a colour's or an object's name, a description, a note) as the plain-text
// output shows it: control characters, which a terminal would obey (clear the screen, move the
// cursor, start a new line that looks like a result), are shown as escapes instead. "\\" stands
// for a backslash, so that an escape always means a control character.
std::string plain_text__shown(std::string_view text);
