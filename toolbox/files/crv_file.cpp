/*
 * Reads 'crv' curve files into one timed colour. parse checks the path and reads the whole text,
 * split_lines cuts it into lines with their start offsets, and layout_of picks a layout from the
 * first lines. parse_A reads one value per line; parse_B_or_C and parse_D read numbers through
 * token_reader, from a line's offset or from the start of the text. Each parser either sets the
 * result or calls fail, and parse turns any failure into crv_layout_none. The layout, read and set
 * functions therefore all report the same outcome.
 */
#include "toolbox/files/crv_file.h"

#include "toolbox/files/colour_file_support.h"
#include "toolbox/files/curve_source_text.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/file.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>
#include <vector>

namespace {

constexpr const char* read_function = "crv_file__read";
constexpr const char* no_valid_file = "No Valid Curve File Found";
// The number after the values that introduces a stored curve source (layouts B and C).
constexpr std::int32_t stored_source_marker = 9027;
// Names are kept up to this many characters.
constexpr std::size_t name_room = 1023;

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view first_word(std::string_view line) {
    line = trim(line);
    std::size_t end = 0;
    while (end < line.size() && !is_blank(line[end]))
        ++end;
    return line.substr(0, end);
}

// The lines without their line breaks, each with the offset where it starts.
struct text_line {
    std::string_view text;
    std::size_t start;
};

// Lines end at LF and a trailing CR is dropped, so LF and CR LF files split alike. A final line
// feed adds no empty line, and the kept offsets let token_reader start part-way through the text.
std::vector<text_line> split_lines(std::string_view text) {
    std::vector<text_line> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back({line, start});
        start = end + 1;
    }
    return lines;
}

// Tokens separated by blanks, line breaks, "," and ";", with comments skipped.
class token_reader {
public:
    explicit token_reader(std::string_view text) : text_(text) {}

    // skip runs first and consumes the separators and comments between tokens. A token ends at a
    // separator or where a comment begins, so "0.5//note" gives "0.5".
    std::optional<std::string_view> next() {
        skip();
        if (at_ >= text_.size())
            return std::nullopt;
        const std::size_t start = at_;
        while (at_ < text_.size() && !is_separator(text_[at_]) && !comment_starts())
            ++at_;
        return text_.substr(start, at_ - start);
    }

private:
    static bool is_separator(char c) { return is_blank(c) || c == ',' || c == ';'; }
    bool comment_starts() const {
        return text_[at_] == '/' && at_ + 1 < text_.size() &&
               (text_[at_ + 1] == '/' || text_[at_ + 1] == '*');
    }
    void skip() {
        while (at_ < text_.size()) {
            if (is_separator(text_[at_])) {
                ++at_;
            } else if (comment_starts() && text_[at_ + 1] == '/') {
                const std::size_t end = text_.find('\n', at_);
                at_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else if (comment_starts()) {
                const std::size_t end = text_.find("*/", at_ + 2);
                at_ = end == std::string_view::npos ? text_.size() : end + 2;
            } else {
                return;
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

bool parse_integer(std::optional<std::string_view> token, std::int64_t& value) {
    if (!token || token->empty())
        return false;
    std::string_view text = *token;
    // std::from_chars rejects a leading '+', so one is removed. The whole token must be consumed,
    // so "12abc" fails rather than giving 12.
    if (text.front() == '+')
        text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool parse_value(std::optional<std::string_view> token, float& value) {
    if (!token || token->empty())
        return false;
    std::string_view text = *token;
    if (text.front() == '+')
        text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts "inf" and "nan"; isfinite turns these down, so only finite values are
    // stored.
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

bool points_in_range(std::int64_t points) {
    return points >= 1 && points <= colour_file_most_points;
}

struct parsed_curve {
    crv_layout layout = crv_layout_none;
    std::optional<timed_colour> result;
    std::string failure;
};

std::uint32_t now() {
    return static_cast<std::uint32_t>(std::time(nullptr));
}

std::optional<std::string> name_of(std::string_view line) {
    // An empty first line leaves the colour unnamed; longer names are cut to name_room characters.
    if (line.empty())
        return std::nullopt;
    return std::string(line.substr(0, name_room));
}

// The layout the first lines announce; D when neither A, B nor C fits.
crv_layout layout_of(std::string_view text, const std::vector<text_line>& lines) {
    if (lines.size() >= 3) {
        const std::string_view count = first_word(lines[1].text);
        std::int64_t points = 0;
        // Layout A needs the second line's first word to be a nonzero integer and the third line
        // to be a curve-source word. A negative count still chooses A here and is turned down
        // later by parse_A.
        if (count != "Created" && parse_integer(count, points) && points != 0 &&
            curve_source_text__kind(trim(lines[2].text)) != curve_source_undefined)
            return crv_layout_A;
    }
    if (lines.size() >= 5 &&
        curve_source_text__kind(trim(lines[2].text)) != curve_source_undefined) {
        // Tokens start at the fifth line, the count, and the two numbers after it decide. A second
        // value below 200 with a first below 200 is B; with a first of 201 or more it is C. So "31
        // 400 0.12" is C and "31 0.10 0.12" is B.
        token_reader numbers(text.substr(lines[4].start));
        std::int64_t points = 0;
        float first = 0, second = 0;
        if (parse_integer(numbers.next(), points) && points != 0 &&
            parse_value(numbers.next(), first) && parse_value(numbers.next(), second) &&
            second < 200.0f) {
            if (first < 200.0f)
                return crv_layout_B;
            if (first >= 201.0f)
                return crv_layout_C;
        }
    }
    // D is the fallback, so every file reaches parse_D, which fails unless the text starts with
    // four integers.
    return crv_layout_D;
}

void fail(parsed_curve& parsed, std::string reason) {
    // The cleared result is what parse tests to report crv_layout_none.
    parsed.result.reset();
    parsed.failure = std::move(reason);
}

void parse_A(parsed_curve& parsed, const std::vector<text_line>& lines) {
    std::int64_t points = 0;
    // The count is parsed again; a failed parse leaves 0, which points_in_range turns down.
    parse_integer(first_word(lines[1].text), points);
    const std::int32_t kind = curve_source_text__kind(trim(lines[2].text));
    if (kind == curve_source_undefined)
        return fail(parsed, "load 'crv' file cannot find curve type");
    if (!points_in_range(points))
        return fail(parsed, std::to_string(points) + " points");
    // The name, count and source word take the first three lines, so n values need 3 + n lines: 31
    // points need at least 34.
    if (lines.size() < 3 + static_cast<std::size_t>(points))
        return fail(parsed, "fewer values than points");
    colour c = colour__build_curve_by_points(kind, static_cast<std::int32_t>(points));
    for (std::size_t i = 0; i < c.curve.data.size(); ++i)
        if (!parse_value(first_word(lines[3 + i].text), c.curve.data[i]))
            return fail(parsed, "value " + std::to_string(i + 1) + " is not a number");
    c.name = name_of(lines[0].text);
    parsed.result = timed_colour{std::move(c), now()};
}

void parse_B_or_C(parsed_curve& parsed, std::string_view text, const std::vector<text_line>& lines,
                  bool pairs) {
    token_reader numbers(text.substr(lines[4].start));
    std::int64_t points = 0;
    parse_integer(numbers.next(), points);
    if (!points_in_range(points))
        return fail(parsed, std::to_string(points) + " points");
    colour c =
        colour__build_curve_by_points(curve_source_measured, static_cast<std::int32_t>(points));
    for (std::size_t i = 0; i < c.curve.data.size(); ++i) {
        float wavelength = 0;
        // In layout C, each pair's wavelength is read and discarded, so 31 points take 62 numbers.
        if ((pairs && !parse_value(numbers.next(), wavelength)) ||
            !parse_value(numbers.next(), c.curve.data[i]))
            return fail(parsed, "value " + std::to_string(i + 1) + " is missing or not a number");
    }
    // The fourth line is the detail text that both branches pass to curve_source_text__set.
    const std::string_view detail = lines[3].text;
    std::uint32_t time = now();
    // What follows the values is the stored source when it starts with the marker; anything
    // else after them is not part of the curve.
    std::int64_t marker = 0;
    // If the values are followed by no number, or by a number other than 9027, the source word on
    // the third line sets the source instead.
    if (parse_integer(numbers.next(), marker) && marker == stored_source_marker) {
        std::int64_t kind = 0, stamp_value = 0;
        // The token after the kind must exist but is not used. "9027 3 x 12345" gives kind 3 and
        // time 12345, while a stamp outside the range of colour_file_support__time, or a kind
        // beyond 32 bits, fails the curve.
        const bool kind_read = parse_integer(numbers.next(), kind) && numbers.next();
        const std::optional<std::string_view> stamp_text = numbers.next();
        const std::optional<std::uint32_t> stamp =
            kind_read && parse_integer(stamp_text, stamp_value)
                ? colour_file_support__time(*stamp_text)
                : std::nullopt;
        if (!stamp || kind < std::numeric_limits<std::int32_t>::min() ||
            kind > std::numeric_limits<std::int32_t>::max())
            return fail(parsed, "damaged stored curve source");
        curve_source_text__set(c.curve, static_cast<std::int32_t>(kind), detail);
        time = *stamp;
    } else {
        const std::int32_t kind = curve_source_text__kind(trim(lines[2].text));
        if (kind == curve_source_undefined)
            return fail(parsed, "No system found in curve file");
        curve_source_text__set(c.curve, kind, detail);
    }
    c.name = name_of(lines[0].text);
    parsed.result = timed_colour{std::move(c), time};
}

void parse_D(parsed_curve& parsed, std::string_view text) {
    token_reader numbers(text);
    std::int64_t points = 0, first = 0, step = 0, ignored = 0;
    // The fourth integer must be present, but its value is not used.
    if (!parse_integer(numbers.next(), points) || !parse_integer(numbers.next(), first) ||
        !parse_integer(numbers.next(), step) || !parse_integer(numbers.next(), ignored))
        return fail(parsed, "no curve layout fits");
    if (!points_in_range(points) || step < 1 || step > colour_file_largest_step || first < 0 ||
        first > colour_file_largest_wavelength)
        return fail(parsed, "grid of " + std::to_string(points) + " points from " +
                                std::to_string(first) + " nm every " + std::to_string(step) +
                                " nm");
    // The grid comes from the file: "31 400 10 0" gives 31 points from 400 nm every 10 nm, ending
    // at 700 nm.
    colour c =
        colour__build_curve(curve_source_designed, static_cast<std::int32_t>(points),
                            static_cast<std::int32_t>(first), static_cast<std::int32_t>(step));
    for (std::size_t i = 0; i < c.curve.data.size(); ++i)
        if (!parse_value(numbers.next(), c.curve.data[i]))
            return fail(parsed, "value " + std::to_string(i + 1) + " is missing or not a number");
    parsed.result = timed_colour{std::move(c), now()};
}

parsed_curve parse(std::string_view path) {
    parsed_curve parsed;
    // A wrong extension, a missing file and an unreadable file all give the same failure text.
    if (!colour_file_support__is_file_with_extension(path, "crv")) {
        parsed.failure = "cannot find 'crv' file";
        return parsed;
    }
    const std::optional<std::string> text = colour_file_support__read_text(path);
    if (!text) {
        parsed.failure = "cannot find 'crv' file";
        return parsed;
    }
    const std::vector<text_line> lines = split_lines(*text);
    parsed.layout = layout_of(*text, lines);
    switch (parsed.layout) {
    case crv_layout_A:
        parse_A(parsed, lines);
        break;
    case crv_layout_B:
    case crv_layout_C:
        parse_B_or_C(parsed, *text, lines, parsed.layout == crv_layout_C);
        break;
    default:
        parse_D(parsed, *text);
        break;
    }
    if (!parsed.result)
        parsed.layout = crv_layout_none;
    return parsed;
}

} // namespace

crv_layout crv_file__layout(std::string_view path) {
    return parse(path).layout;
}

bool crv_file__test(std::string_view path) {
    // Only the extension and the file's existence are checked; the content is not parsed.
    return colour_file_support__is_file_with_extension(path, "crv");
}

std::optional<timed_colour> crv_file__read_colour(std::string_view path, std::string& failure) {
    parsed_curve parsed = parse(path);
    failure = parsed.failure;
    return std::move(parsed.result);
}

// The second parameter is unnamed and not used.
std::optional<colour_set> crv_file__read(std::string_view path, bool) {
    std::string failure;
    std::optional<timed_colour> curve = crv_file__read_colour(path, failure);
    if (!curve) {
        warning__report_detail(read_function, no_valid_file,
                               std::string(path) + (failure.empty() ? "" : ": " + failure));
        return std::nullopt;
    }
    colour_set set = colour_set__create();
    // The notes are empty, and the time is the stored stamp or the moment of reading.
    colour_set__add(set, curve->value, curve->time, {}, {}, true);
    return set;
}
