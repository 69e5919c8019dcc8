/*
 * Draws two kinds of chart with cairo on a fixed 900 by 560 canvas: reflectance curves against
 * wavelength, and batch colour differences from a standard, shown as a Δa*Δb* plane beside ΔL*
 * bars. Each public writer checks its input first, then hands a drawing lambda to render. render
 * runs it on an SVG surface that streams into a string, or on an RGB image that is then encoded as
 * PNG. write_chart picks the format from the path's extension and writes the finished bytes. Axis
 * ranges come from ranges_of and symmetric_range, both built on tick_step.
 */
#include "tools/quaspect/plot.h"

#include "tools/quaspect/cairo_output.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string_view>
#include <utility>

namespace {

// Canvas size in SVG points or PNG pixels; the margins frame the plot area, and the legend takes
// the space to the plot's right.
constexpr double chart_width = 900;
constexpr double chart_height = 560;
constexpr double margin_left = 78;
constexpr double margin_right = 24;
constexpr double margin_top = 52;
constexpr double margin_bottom = 62;
constexpr double legend_gap = 18;
constexpr double legend_line = 20;
// A legend longer than this names the first curves and counts the rest.
constexpr std::size_t legend_entries = 24;
constexpr const char* font = "DejaVu Sans";

enum class plot_format { svg, png };

// Gives the extension with its dot, lowercased, so "A.SVG" gives ".svg". It is empty when there is
// no dot or the last dot sits in a directory name, as in "dir.svg/plot".
std::string lower_extension(const std::string& path) {
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string extension = path.substr(dot);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Round steps for axis ticks: 1, 2 or 5 times a power of ten, about `count` ticks over `span`.
double tick_step(double span, int count) {
    // Example: a span of 300 nm over 8 ticks gives raw 37.5 and power 10; 37.5 exceeds 10 and 20
    // but not 50, so the step is 50. Callers always pass a positive span.
    const double raw = span / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (raw <= m * power)
            return m * power;
    return 10.0 * power;
}

std::string tick_label(double value) {
    char text[32];
    // Summing steps can leave a tiny residue where zero should be, and %g would print it in
    // exponent notation; such residues print as 0.
    std::snprintf(text, sizeof text, "%g", std::abs(value) < 1e-9 ? 0.0 : value);
    return text;
}

// The ranges the chart shows: every point of every curve, the reflectance axis at least 0..100.
struct chart_ranges {
    // low and high start at 0 and 100 and are only widened by min and max, so the reflectance axis
    // always covers 0..100.
    double first = 0, last = 0, low = 0, high = 100, y_step = 10, x_step = 50;
};

chart_ranges ranges_of(const std::vector<plot_curve>& curves) {
    chart_ranges r;
    // Extremes that any wavelength replaces; check_curves has already ensured at least one point
    // exists.
    r.first = std::numeric_limits<double>::max();
    r.last = std::numeric_limits<double>::lowest();
    for (const plot_curve& curve : curves)
        for (std::size_t i = 0; i < curve.values.size(); ++i) {
            r.first = std::min(r.first, static_cast<double>(curve.wavelengths[i]));
            r.last = std::max(r.last, static_cast<double>(curve.wavelengths[i]));
            r.low = std::min(r.low, static_cast<double>(curve.values[i]));
            r.high = std::max(r.high, static_cast<double>(curve.values[i]));
        }
    // Keeps x_of from dividing by zero or stretching a tiny span: a single point at 550 nm gives
    // an axis of 545..555.
    if (r.last - r.first < 10) {
        r.first -= 5;
        r.last += 5;
    }
    r.x_step = tick_step(r.last - r.first, 8);
    r.y_step = tick_step(r.high - r.low, 10);
    // Rounds the value axis outward to whole steps. Values up to 104 give a span of 104, raw 10.4
    // and a step of 20, so high becomes 120. The wavelength ends stay unrounded.
    r.low = std::floor(r.low / r.y_step) * r.y_step;
    r.high = std::ceil(r.high / r.y_step) * r.y_step;
    return r;
}

// Uses the advance of the current font and size, so callers set the font before measuring.
double text_width(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

// align_x 0, 0.5 or 1 puts x at the text's left end, centre or right end; y is the baseline.
void draw_text(cairo_t* cr, const std::string& text, double x, double y, double align_x) {
    cairo_move_to(cr, x - align_x * text_width(cr, text), y);
    cairo_show_text(cr, text.c_str());
}

// Light colours vanish on white paper: each line runs over a grey edge.
bool is_light(const std::array<double, 3>& c) {
    // Applies Rec. 709 luma weights to the encoded values. White gives 1 and yellow (1, 1, 0)
    // gives about 0.93, both above 0.8; pure green gives 0.7152 and is drawn without an edge.
    return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2] > 0.8;
}

void draw_chart(cairo_t* cr, const std::string& title, const std::vector<plot_curve>& curves) {
    const chart_ranges r = ranges_of(curves);
    cairo_select_font_face(cr, font, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

    // The legend takes the right-hand side; its width follows the longest name shown.
    const std::size_t shown = std::min(curves.size(), legend_entries);
    cairo_set_font_size(cr, 13);
    double legend_width = 0;
    for (std::size_t i = 0; i < shown; ++i)
        legend_width = std::max(legend_width, text_width(cr, curves[i].name));
    const std::string more = curves.size() > shown
                                 ? "and " + std::to_string(curves.size() - shown) + " more"
                                 : std::string();
    // Adds 36 for the 24-unit swatch, the 8-unit gap to the text and some slack. The cap of 260
    // keeps the plot area at least 900 − 24 − 260 − 18 − 78 = 520 wide.
    legend_width = std::min(std::max(legend_width, text_width(cr, more)) + 36, 260.0);

    const double left = margin_left;
    const double right = chart_width - margin_right - legend_width - legend_gap;
    const double top = margin_top;
    const double bottom = chart_height - margin_bottom;
    auto x_of = [&](double nm) {
        return left + (nm - r.first) / (r.last - r.first) * (right - left);
    };
    // Flips the value axis because cairo's y grows downward. high always exceeds low by at least
    // 100, so the division is safe.
    auto y_of = [&](double v) { return bottom - (v - r.low) / (r.high - r.low) * (bottom - top); };

    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);

    // Grid and ticks.
    cairo_set_line_width(cr, 1);
    cairo_set_font_size(cr, 12);
    // The extra half step lets floating-point sums that land just above high still draw the last
    // tick.
    for (double v = r.low; v <= r.high + r.y_step / 2; v += r.y_step) {
        // Rounding then adding 0.5 centres a 1-wide line on a pixel row, so grid lines stay crisp
        // in PNG output.
        const double y = std::round(y_of(v)) + 0.5;
        cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
        cairo_move_to(cr, left, y);
        cairo_line_to(cr, right, y);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
        draw_text(cr, tick_label(v), left - 8, y + 4, 1.0);
    }
    // Starts at the first multiple of the step at or above the first wavelength; 545..555 with a
    // step of 2 gives ticks 546 to 554.
    for (double nm = std::ceil(r.first / r.x_step) * r.x_step; nm <= r.last + 1e-9;
         nm += r.x_step) {
        const double x = std::round(x_of(nm)) + 0.5;
        cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
        cairo_move_to(cr, x, top);
        cairo_line_to(cr, x, bottom);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
        draw_text(cr, tick_label(nm), x, bottom + 18, 0.5);
    }
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_rectangle(cr, left + 0.5, top + 0.5, right - left, bottom - top);
    cairo_stroke(cr);

    // Axis labels and title.
    cairo_set_font_size(cr, 14);
    draw_text(cr, "Wavelength (nm)", (left + right) / 2, chart_height - 18, 0.5);
    // save and restore confine the translation and rotation to the vertical label.
    cairo_save(cr);
    cairo_translate(cr, 24, (top + bottom) / 2);
    cairo_rotate(cr, -std::numbers::pi / 2);
    draw_text(cr, "Reflectance (%)", 0, 0, 0.5);
    cairo_restore(cr);
    cairo_set_font_size(cr, 16);
    cairo_select_font_face(cr, font, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    draw_text(cr, title, (left + right) / 2, 32, 0.5);
    cairo_select_font_face(cr, font, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

    // The curves, clipped to the plot area; many curves get thinner lines.
    const double width = curves.size() <= 8 ? 2.5 : curves.size() <= 50 ? 1.5 : 0.8;
    // The clip sits inside save and restore so the legend drawn afterwards is not clipped.
    cairo_save(cr);
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_clip(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (const plot_curve& curve : curves) {
        // A curve without points draws nothing here but still gets a legend row if it is among the
        // first 24.
        if (curve.values.empty())
            continue;
        for (std::size_t i = 0; i < curve.values.size(); ++i) {
            const double x = x_of(curve.wavelengths[i]), y = y_of(curve.values[i]);
            if (i == 0)
                cairo_move_to(cr, x, y);
            else
                cairo_line_to(cr, x, y);
        }
        if (is_light(curve.srgb)) {
            cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
            cairo_set_line_width(cr, width + 2);
            // stroke_preserve keeps the path, so the coloured stroke lands on the grey one and
            // leaves a 1-unit grey edge on each side.
            cairo_stroke_preserve(cr);
        }
        cairo_set_source_rgb(cr, curve.srgb[0], curve.srgb[1], curve.srgb[2]);
        cairo_set_line_width(cr, width);
        cairo_stroke(cr);
    }
    cairo_restore(cr);

    // Legend: a short line in each curve's colour and its name.
    cairo_set_font_size(cr, 13);
    const double legend_left = right + legend_gap;
    for (std::size_t i = 0; i < shown; ++i) {
        // Rows are 20 apart; with 24 rows the "more" line sits at 52 + 10 + 480 = 542, inside the
        // 560 height.
        const double y = top + 10 + legend_line * static_cast<double>(i);
        const std::array<double, 3>& c = curves[i].srgb;
        if (is_light(c)) {
            cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
            cairo_set_line_width(cr, 6);
            // Draws the swatch 4 units above the baseline so it lines up with the middle of the
            // name.
            cairo_move_to(cr, legend_left, y - 4);
            cairo_line_to(cr, legend_left + 24, y - 4);
            cairo_stroke(cr);
        }
        cairo_set_source_rgb(cr, c[0], c[1], c[2]);
        cairo_set_line_width(cr, 4);
        cairo_move_to(cr, legend_left, y - 4);
        cairo_line_to(cr, legend_left + 24, y - 4);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        draw_text(cr, curves[i].name, legend_left + 32, y, 0.0);
    }
    if (!more.empty()) {
        cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
        draw_text(cr, more, legend_left + 32, top + 10 + legend_line * static_cast<double>(shown),
                  0.0);
    }
}

// The chart's bytes in the format asked for.
bool render(plot_format format, const std::function<void(cairo_t*)>& draw, std::string& bytes) {
    // The SVG surface writes to `bytes` through cairo_output__append as it goes. The RGB24 image
    // has no alpha, so each drawing begins by painting it white.
    cairo_surface_ptr surface(
        format == plot_format::svg
            ? cairo_svg_surface_create_for_stream(cairo_output__append, &bytes, chart_width,
                                                  chart_height)
            : cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(chart_width),
                                         static_cast<int>(chart_height)));
    // A failed creation shows up in the returned surface's status.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return false;
    {
        cairo_context_ptr cr(cairo_create(surface.get()));
        draw(cr.get());
        // A cairo context keeps its first error, so one check after all the drawing catches any
        // failed call.
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
            return false;
    }
    // The PNG bytes come only from encoding the finished image.
    if (format == plot_format::png)
        return cairo_surface_write_to_png_stream(surface.get(), cairo_output__append, &bytes) ==
               CAIRO_STATUS_SUCCESS;
    // The SVG surface emits its remaining output when finished, so the status after finishing also
    // covers the stream.
    cairo_surface_finish(surface.get());
    return cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS;
}

// Draws a chart into `path` (an .svg or .png file), replaced only once it is complete.
bool write_chart(const std::string& path, const std::function<void(cairo_t*)>& draw,
                 std::string& error) {
    // Any extension other than .svg gives PNG; both public writers reject other extensions before
    // this point.
    const plot_format format =
        lower_extension(path) == ".svg" ? plot_format::svg : plot_format::png;
    std::string bytes;
    if (!render(format, draw, bytes)) {
        error = "the plot could not be drawn";
        return false;
    }
    return cairo_output__write(path, bytes, error);
}

// A symmetric axis range -r .. r that holds every value, on a round tick step, at least 1.
double symmetric_range(double largest, double& step) {
    // Examples: largest 3.7 gives step 1 and range ±4; largest 12 gives raw 3, step 5 and range
    // ±15. Largest 0 gives step 0.5 and range ±0.5, so the range is never zero and the mappings
    // never divide by it.
    step = tick_step(std::max(largest, 1.0), 4);
    return std::max(1.0, std::ceil(largest / step)) * step;
}

void draw_marker(cairo_t* cr, double x, double y, const std::array<double, 3>& c) {
    // A fresh path: text leaves a current point that the arc would be joined to.
    cairo_new_path(cr);
    cairo_arc(cr, x, y, 7, 0, 2 * std::numbers::pi);
    cairo_set_source_rgb(cr, c[0], c[1], c[2]);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
}

// Lays out a 420-unit square a*b* plane at the left, ΔL* bars 70 units to its right, and a
// numbered legend beyond them.
void draw_differences(cairo_t* cr, const std::string& title,
                      const std::array<double, 3>& standard_srgb,
                      const std::vector<plot_batch>& batches) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, font, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 16);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    draw_text(cr, title, chart_width / 2, 30, 0.5);
    cairo_select_font_face(cr, font, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

    double largest_ab = 0, largest_L = 0;
    for (const plot_batch& b : batches) {
        // a* and b* share one range, so both axes have the same scale and distances on the plane
        // compare directly.
        largest_ab = std::max(
            {largest_ab, std::abs(static_cast<double>(b.da)), std::abs(static_cast<double>(b.db))});
        largest_L = std::max(largest_L, std::abs(static_cast<double>(b.dL)));
    }
    double ab_step = 1, L_step = 1;
    const double ab_range = symmetric_range(largest_ab, ab_step);
    const double L_range = symmetric_range(largest_L, L_step);

    // The a*b* plane, the standard at its centre.
    const double side = 420, left = margin_left, top = margin_top + 10;
    const double centre_x = left + side / 2, centre_y = top + side / 2;
    auto x_of = [&](double da) { return centre_x + da / ab_range * side / 2; };
    auto y_of = [&](double db) { return centre_y - db / ab_range * side / 2; };
    cairo_set_line_width(cr, 1);
    cairo_set_font_size(cr, 11);
    for (double v = -ab_range; v <= ab_range + ab_step / 2; v += ab_step) {
        // Picks out the zero line, drawn darker, with a half-step tolerance because v is summed
        // from −range.
        const bool axis = std::abs(v) < ab_step / 2;
        cairo_set_source_rgb(cr, axis ? 0.55 : 0.88, axis ? 0.55 : 0.88, axis ? 0.55 : 0.88);
        cairo_move_to(cr, x_of(v), top);
        cairo_line_to(cr, x_of(v), top + side);
        cairo_move_to(cr, left, y_of(v));
        cairo_line_to(cr, left + side, y_of(v));
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        draw_text(cr, tick_label(v), x_of(v), top + side + 16, 0.5);
        draw_text(cr, tick_label(v), left - 6, y_of(v) + 4, 1.0);
    }
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_rectangle(cr, left, top, side, side);
    cairo_stroke(cr);
    cairo_set_font_size(cr, 13);
    draw_text(cr, "\u0394a* (greener \u2212 / redder +)", centre_x, top + side + 36, 0.5);
    cairo_save(cr);
    cairo_translate(cr, 22, centre_y);
    cairo_rotate(cr, -std::numbers::pi / 2);
    draw_text(cr, "\u0394b* (bluer \u2212 / yellower +)", 0, 0, 0.5);
    cairo_restore(cr);
    // The standard as a square, each batch as a numbered disc in its own colour.
    cairo_rectangle(cr, centre_x - 7, centre_y - 7, 14, 14);
    cairo_set_source_rgb(cr, standard_srgb[0], standard_srgb[1], standard_srgb[2]);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_set_font_size(cr, 12);
    for (std::size_t i = 0; i < batches.size(); ++i) {
        // Every difference lies within the symmetric range, so each disc falls inside the square;
        // its number is placed up and to the right.
        const double x = x_of(batches[i].da), y = y_of(batches[i].db);
        draw_marker(cr, x, y, batches[i].srgb);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        draw_text(cr, std::to_string(i + 1), x + 10, y - 8, 0.0);
    }

    // Delta L* of each batch as a bar from zero.
    const double bars_left = left + side + 70, bars_width = 150;
    // At least 1 avoids dividing by zero. Five batches give 30 units each; bar i is 18 wide and
    // starts 30 × (i + 0.2) in.
    const double bar_step =
        bars_width / static_cast<double>(std::max<std::size_t>(batches.size(), 1));
    // Uses the plane's centre_y and side with its own range, so ΔL* zero lines up with the plane's
    // b* zero.
    auto L_y = [&](double dL) { return centre_y - dL / L_range * side / 2; };
    cairo_set_line_width(cr, 1);
    cairo_set_font_size(cr, 11);
    for (double v = -L_range; v <= L_range + L_step / 2; v += L_step) {
        cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
        cairo_move_to(cr, bars_left, L_y(v));
        cairo_line_to(cr, bars_left + bars_width, L_y(v));
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        draw_text(cr, tick_label(v), bars_left - 6, L_y(v) + 4, 1.0);
    }
    for (std::size_t i = 0; i < batches.size(); ++i) {
        const double x = bars_left + bar_step * (static_cast<double>(i) + 0.2);
        const double y0 = L_y(0), y1 = L_y(batches[i].dL);
        const std::array<double, 3>& c = batches[i].srgb;
        cairo_rectangle(cr, x, std::min(y0, y1), bar_step * 0.6, std::abs(y1 - y0));
        cairo_set_source_rgb(cr, c[0], c[1], c[2]);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        cairo_stroke(cr);
        // Past 20 batches each bar has under 7.5 units, too narrow for its number.
        if (batches.size() <= 20)
            draw_text(cr, std::to_string(i + 1), x + bar_step * 0.3, top + side + 16, 0.5);
    }
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    // Drawn after the bars so the zero line stays on top of them.
    cairo_move_to(cr, bars_left, L_y(0) + 0.5);
    cairo_line_to(cr, bars_left + bars_width, L_y(0) + 0.5);
    cairo_stroke(cr);
    cairo_set_font_size(cr, 13);
    draw_text(cr, "\u0394L* (darker \u2212 / lighter +)", bars_left + bars_width / 2,
              top + side + 36, 0.5);

    // Legend: number, name and delta E of each batch.
    const double legend_left = bars_left + bars_width + 24;
    cairo_set_font_size(cr, 12);
    const std::size_t shown = std::min(batches.size(), legend_entries);
    for (std::size_t i = 0; i < shown; ++i) {
        char line[160];
        // snprintf cuts a long name so the line fits the 160-byte buffer.
        std::snprintf(line, sizeof line, "%zu  %s  (\u0394E %.2f)", i + 1, batches[i].name.c_str(),
                      static_cast<double>(batches[i].dE));
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        draw_text(cr, line, legend_left, top + 10 + legend_line * static_cast<double>(i), 0.0);
    }
    if (batches.size() > shown)
        draw_text(cr, "and " + std::to_string(batches.size() - shown) + " more", legend_left,
                  top + 10 + legend_line * static_cast<double>(shown), 0.0);
}

} // namespace

// Treats XYZ as relative to `white` on a Y = 100 scale. It scales each Bradford cone response by
// D65's over the white's, maps the result back to XYZ under D65, converts to linear sRGB, then
// clamps and gamma-encodes. With XYZ equal to white, every channel comes out at about 1.
std::array<double, 3> plot__srgb_from_XYZ(const std::array<float, 3>& XYZ,
                                          const std::array<float, 3>& white) {
    // Bradford cone response matrix (Lam 1985).
    static constexpr double M[3][3] = {
        {0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}};
    // The inverse of M, taking cone responses back to XYZ.
    static constexpr double M_inverse[3][3] = {{0.9869929, -0.1470543, 0.1599627},
                                               {0.4323053, 0.5183603, 0.0492912},
                                               {-0.0085287, 0.0400428, 0.9684867}};
    static constexpr double D65[3] = {95.047, 100.0, 108.883};
    // IEC 61966-2-1 XYZ (D65) to linear sRGB.
    static constexpr double to_srgb[3][3] = {
        {3.2406, -1.5372, -0.4986}, {-0.9689, 1.8758, 0.0415}, {0.0557, -0.2040, 1.0570}};
    auto apply = [](const double(&m)[3][3], const double(&v)[3], double(&out)[3]) {
        for (int i = 0; i < 3; ++i)
            out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    };
    const double source[3] = {white[0], white[1], white[2]};
    const double colour[3] = {XYZ[0], XYZ[1], XYZ[2]};
    double cone_source[3], cone_target[3], cone[3];
    apply(M, source, cone_source);
    apply(M, D65, cone_target);
    apply(M, colour, cone);
    for (int i = 0; i < 3; ++i)
        cone[i] *= cone_source[i] != 0 ? cone_target[i] / cone_source[i] : 1.0;
    double adapted[3], linear[3];
    apply(M_inverse, cone, adapted);
    for (double& v : adapted)
        v /= 100.0;
    apply(to_srgb, adapted, linear);
    std::array<double, 3> srgb{};
    for (int i = 0; i < 3; ++i) {
        // Out-of-gamut values are clipped to 0..1 before the IEC 61966-2-1 encoding (linear
        // segment below 0.0031308).
        const double v = std::clamp(linear[i], 0.0, 1.0);
        srgb[static_cast<std::size_t>(i)] =
            v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    }
    return srgb;
}

// The test ignores case, so "plot.PNG" is accepted.
bool plot__is_supported_path(const std::string& path) {
    const std::string extension = lower_extension(path);
    return extension == ".svg" || extension == ".png";
}

namespace {

// Every curve has as many wavelengths as values, all finite, and one curve has a point.
bool check_curves(const std::vector<plot_curve>& curves, std::string& error) {
    bool any_point = false;
    for (const plot_curve& curve : curves) {
        // The drawing code indexes wavelengths by the values' index, so the counts must match
        // first; only the first faulty curve is reported.
        if (curve.wavelengths.size() != curve.values.size()) {
            error = "the curve \"" + curve.name + "\" has " +
                    std::to_string(curve.wavelengths.size()) + " wavelengths for " +
                    std::to_string(curve.values.size()) + " values";
            return false;
        }
        for (std::size_t i = 0; i < curve.values.size(); ++i)
            if (!std::isfinite(curve.wavelengths[i]) || !std::isfinite(curve.values[i])) {
                error = "the curve \"" + curve.name + "\" has a value that is not a number";
                return false;
            }
        any_point = any_point || !curve.values.empty();
    }
    if (!any_point) {
        error = "no curve to plot";
        return false;
    }
    return true;
}

} // namespace

plot_curve plot__curve_on_grid(std::string name, std::int32_t first, std::int32_t step,
                               const std::vector<float>& values,
                               const std::array<double, 3>& srgb) {
    plot_curve curve;
    curve.name = std::move(name);
    for (std::size_t k = 0; k < values.size(); ++k) {
        curve.wavelengths.push_back(
            static_cast<float>(first + static_cast<std::int64_t>(k) * step));
        curve.values.push_back(values[k]);
    }
    curve.srgb = srgb;
    return curve;
}

std::string plot__synthetic_curve_name(const std::array<float, 3>& XYZ) {
    char name[96];
    // %g keeps up to six significant digits: 41.24, 21.26 and 1.93 give "XYZ 41.24 21.26 1.93".
    std::snprintf(name, sizeof name, "XYZ %g %g %g", static_cast<double>(XYZ[0]),
                  static_cast<double>(XYZ[1]), static_cast<double>(XYZ[2]));
    return name;
}

std::string plot__synthetic_title(const std::array<float, 3>& XYZ, const std::string& method) {
    // Gives, for example, "Synthetic reflectance of XYZ 41.24 21.26 1.93 (method)" with the given
    // method name in the brackets.
    return "Synthetic reflectance of " + plot__synthetic_curve_name(XYZ) + " (" + method + ")";
}

bool plot__svg(const std::string& title, const std::vector<plot_curve>& curves, std::string& svg,
               std::string& error) {
    // Cleared because render appends to the string rather than replacing it.
    svg.clear();
    if (!check_curves(curves, error))
        return false;
    if (!render(
            plot_format::svg, [&](cairo_t* cr) { draw_chart(cr, title, curves); }, svg)) {
        error = "the plot could not be drawn";
        return false;
    }
    return true;
}

bool plot__write(const std::string& path, const std::string& title,
                 const std::vector<plot_curve>& curves, std::string& error) {
    // Checks come in order: extension, curves, then drawing, and the first failure sets `error`.
    if (!plot__is_supported_path(path)) {
        error = path + ": a plot is an .svg or .png file";
        return false;
    }
    if (!check_curves(curves, error))
        return false;
    return write_chart(
        path, [&](cairo_t* cr) { draw_chart(cr, title, curves); }, error);
}

bool plot__write_differences(const std::string& path, const std::string& title,
                             const std::array<double, 3>& standard_srgb,
                             const std::vector<plot_batch>& batches, std::string& error) {
    if (!plot__is_supported_path(path)) {
        error = path + ": a plot is an .svg or .png file";
        return false;
    }
    // A batch with a non-finite difference is named before the empty case is checked.
    for (const plot_batch& b : batches)
        if (!std::isfinite(b.dL) || !std::isfinite(b.da) || !std::isfinite(b.db)) {
            error = "the batch \"" + b.name + "\" has a difference that is not a number";
            return false;
        }
    if (batches.empty()) {
        error = "no batch to plot";
        return false;
    }
    return write_chart(
        path, [&](cairo_t* cr) { draw_differences(cr, title, standard_srgb, batches); }, error);
}
