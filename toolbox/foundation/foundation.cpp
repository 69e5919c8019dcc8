/*
 * Builds the library's start-up banner and runs the start and stop steps of the foundation. The
 * banner is a stack of 57-character rows: asterisk rules, text centred between "***" borders, a
 * hand-spaced version row and the notice lines. A compile-time check keeps every notice line
 * within the inner width. foundation__start seeds rand, writes the banner through the message sink
 * and then sets up progress; foundation__stop only tears progress down, so it belongs after a
 * start.
 */
#include "toolbox/foundation/foundation.h"

#include "toolbox/foundation/message.h"
#include "toolbox/foundation/number.h"
#include "toolbox/foundation/progress.h"

#include <cstdlib>
#include <ctime>
#include <string_view>

namespace {

constexpr double library_version = 3.4;
constexpr std::size_t box_width = 57;
// 51: the 57-character row less the three asterisks at each end.
constexpr std::size_t box_inner_width = box_width - 6;

constexpr std::string_view notice_of_rights[] = {
    "Copyright (C) Corvantix. All rights reserved.",
    "This software is the property of Corvantix and",
    "is supplied under licence. It may not be copied,",
    "modified or disclosed without the written",
    "permission of Corvantix.",
};

constexpr bool notice_fits_the_box() {
    for (std::string_view line : notice_of_rights) {
        if (line.size() > box_inner_width)
            return false;
    }
    return true;
}
// A notice line longer than 51 would make the unsigned subtraction in boxed_line wrap around, so
// such a line stops the build instead.
static_assert(notice_fits_the_box());

std::string asterisk_line() {
    // 57 asterisks plus the newline.
    std::string line(box_width + 1, '*');
    line.back() = '\n';
    return line;
}

// "***", the text centred in 51 characters, "***".
std::string boxed_line(std::string_view text) {
    // An odd remainder puts the extra blank on the right: a 44-character text gets 3 blanks left
    // and 4 right. An empty text gets 25 and 26.
    const std::size_t left = (box_inner_width - text.size()) / 2;
    const std::size_t right = box_inner_width - text.size() - left;
    std::string line = "***";
    line.append(left, ' ');
    line += text;
    line.append(right, ' ');
    line += "***\n";
    return line;
}

} // namespace

std::string foundation__banner() {
    std::string banner = asterisk_line();
    banner += boxed_line("Tintara ToolBox");
    banner += boxed_line("");
    // The pieces come to 57 characters only while the number fills exactly 7: 24 here, "   3.40"
    // from the formatter, then 6 and 17 blanks, then "***".
    banner += "***           Version:  ";
    banner += number__format(library_version, 2, 7, true);
    banner += "      ";
    banner += "                 ***\n";
    banner += asterisk_line();
    for (std::string_view line : notice_of_rights)
        banner += boxed_line(line);
    banner += asterisk_line();
    banner += "\n";
    return banner;
}

void foundation__start() {
    // Seeds with whole seconds, so two starts in the same second give the same rand sequence.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // Sent as a banner message, so a sink set to "no-banner" drops it.
    message__write_kind(message_kind::banner, foundation__banner(), true);
    progress__initialise();
}

void foundation__stop() {
    progress__terminate();
}
