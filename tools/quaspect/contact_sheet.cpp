/*
 * Draws a PNG contact sheet: a title band, then a grid of at most five columns whose cells hold a
 * thumbnail centred on light grey, a colour swatch, a name and the share in gamut.
 * contact_sheet__thumbnail shrinks straight-alpha RGBA to fit a cell, going through cairo's
 * premultiplied ARGB32 and back. contact_sheet__write sizes the grid, draws it through draw_sheet
 * and encodes it in memory before cairo_output__write stores it.
 */
#include "tools/quaspect/contact_sheet.h"

#include "tools/quaspect/cairo_output.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Cell geometry in pixels: a 240 by 180 thumbnail area, a 46-pixel caption for the swatch and two
// text lines, a 16-pixel gap and a 44-pixel title band.
constexpr int thumbnail_width = 240;
constexpr int thumbnail_height = 180;
constexpr int caption_height = 46;
constexpr int gap = 16;
constexpr int title_height = 44;
constexpr int swatch_side = 30;
// A sheet wider than this many cells wraps to the next row.
constexpr std::size_t columns_at_most = 5;
constexpr const char* font = "DejaVu Sans";

// An ARGB32 surface (premultiplied, native byte order) of RGBA pixels.
cairo_surface_ptr surface_of(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                             std::uint32_t height) {
    cairo_surface_ptr surface(cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height)));
    // An error surface is handed back as it is, before its data is touched.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return surface;
    // Cairo requires a flush before its image data is written directly, and mark_dirty after the
    // writing.
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (std::uint32_t y = 0; y < height; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = rgba.data() + (std::size_t{y} * width + x) * 4;
            const std::uint32_t a = p[3];
            // Rounded premultiplication, e.g. 200 at alpha 128 gives (25600 + 127) / 255 = 100.
            auto premultiplied = [a](std::uint32_t v) { return (v * a + 127) / 255; };
            row[x] = a << 24 | premultiplied(p[0]) << 16 | premultiplied(p[1]) << 8 |
                     premultiplied(p[2]);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

void draw_text(cairo_t* cr, const std::string& text, double x, double y, double width) {
    // Names longer than the cell are cut with an ellipsis.
    std::string shown = text;
    cairo_text_extents_t extents;
    cairo_text_extents(cr, shown.c_str(), &extents);
    // Each pass drops one whole character and tries the rest with an ellipsis. If nothing fits
    // before one byte is left, the loop ends with the shortened text and no ellipsis.
    while (extents.x_advance > width && shown.size() > 1) {
        shown.pop_back();
        // UTF-8 continuation bytes (10xxxxxx) are dropped too, so no multi-byte character is
        // split.
        while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80)
            shown.pop_back();
        const std::string cut = shown + "\u2026";
        cairo_text_extents(cr, cut.c_str(), &extents);
        if (extents.x_advance <= width) {
            shown = cut;
            break;
        }
    }
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, shown.c_str());
}

void draw_sheet(cairo_t* cr, const std::string& title,
                const std::vector<contact_sheet_entry>& entries, std::size_t columns) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, font, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 16);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    // The title may span the whole grid: with five columns that is 5 * (240 + 16) - 16 = 1264
    // pixels.
    draw_text(cr, title, gap, 30, static_cast<double>(columns) * (thumbnail_width + gap) - gap);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const contact_sheet_entry& entry = entries[i];
        // Entries fill rows left to right. Entry 7 of a five-column sheet sits at column 2, row 1,
        // so left = 16 + 2 * 256 = 528 and top = 44 + 242 = 286.
        const double left = gap + static_cast<double>(i % columns) * (thumbnail_width + gap);
        const double top = title_height + static_cast<double>(i / columns) *
                                              (thumbnail_height + caption_height + gap);
        // Transparent pixels show a light grey, the background of the cell.
        cairo_set_source_rgb(cr, 0.93, 0.93, 0.93);
        cairo_rectangle(cr, left, top, thumbnail_width, thumbnail_height);
        cairo_fill(cr);
        const contact_sheet_thumbnail& t = entry.thumbnail;
        if (t.width > 0 && t.height > 0) {
            cairo_surface_ptr picture = surface_of(t.rgba, t.width, t.height);
            // Centred in the cell: a 240 by 135 thumbnail starts (180 - 135) / 2 = 22.5 pixels
            // down.
            cairo_set_source_surface(cr, picture.get(), left + (thumbnail_width - t.width) / 2.0,
                                     top + (thumbnail_height - t.height) / 2.0);
            cairo_paint(cr);
        }
        const double caption_top = top + thumbnail_height + 8;
        cairo_set_source_rgb(cr, entry.swatch[0], entry.swatch[1], entry.swatch[2]);
        cairo_rectangle(cr, left, caption_top, swatch_side, swatch_side);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        const double text_left = left + swatch_side + 8;
        const double text_width = thumbnail_width - swatch_side - 8;
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        cairo_select_font_face(cr, font, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, 13);
        draw_text(cr, entry.name, text_left, caption_top + 12, text_width);
        cairo_select_font_face(cr, font, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 12);
        char share[48];
        std::snprintf(share, sizeof share, "%.1f %% in gamut",
                      static_cast<double>(entry.percent_in_gamut));
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        draw_text(cr, share, text_left, caption_top + 28, text_width);
    }
}

} // namespace

// Scales RGBA pixels down to fit the thumbnail area. A zero size, or a buffer that is not width *
// height * 4 bytes, gives an empty 0 by 0 thumbnail.
contact_sheet_thumbnail contact_sheet__thumbnail(const std::vector<std::uint8_t>& rgba,
                                                 std::uint32_t width, std::uint32_t height) {
    contact_sheet_thumbnail thumbnail;
    if (width == 0 || height == 0 || rgba.size() != std::size_t{width} * height * 4)
        return thumbnail;
    // The scale never exceeds 1, so small images keep their size. A 960 by 540 image gets min(1,
    // 0.25, 0.333) = 0.25 and becomes 240 by 135.
    const double scale =
        std::min({1.0, double{thumbnail_width} / width, double{thumbnail_height} / height});
    // At least one pixel each way, for extreme shapes such as 10000 by 1, whose height would
    // otherwise round to 0.
    thumbnail.width =
        std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(width * scale)));
    thumbnail.height =
        std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(height * scale)));
    cairo_surface_ptr source = surface_of(rgba, width, height);
    cairo_surface_ptr small(cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
                                                       static_cast<int>(thumbnail.width),
                                                       static_cast<int>(thumbnail.height)));
    {
        // The context lives only in this block, so drawing is finished before the pixels are read
        // back.
        cairo_context_ptr cr(cairo_create(small.get()));
        cairo_scale(cr.get(), scale, scale);
        cairo_set_source_surface(cr.get(), source.get(), 0, 0);
        // The filter acts on the source pattern just set, so it must come after
        // cairo_set_source_surface.
        cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
        cairo_paint(cr.get());
    }
    cairo_surface_flush(small.get());
    const unsigned char* data = cairo_image_surface_get_data(small.get());
    const int stride = cairo_image_surface_get_stride(small.get());
    thumbnail.rgba.resize(std::size_t{thumbnail.width} * thumbnail.height * 4);
    for (std::uint32_t y = 0; y < thumbnail.height; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (std::uint32_t x = 0; x < thumbnail.width; ++x) {
            std::uint8_t* out = thumbnail.rgba.data() + (std::size_t{y} * thumbnail.width + x) * 4;
            const std::uint32_t a = row[x] >> 24;
            // Undoes premultiplication with rounding, clamped to 255, and gives 0 where alpha is
            // 0; e.g. 100 at alpha 128 gives (25500 + 64) / 128 = 199.
            auto straight = [a](std::uint32_t v) { return a == 0 ? 0u : (v * 255 + a / 2) / a; };
            out[0] = static_cast<std::uint8_t>(std::min(255u, straight(row[x] >> 16 & 0xFF)));
            out[1] = static_cast<std::uint8_t>(std::min(255u, straight(row[x] >> 8 & 0xFF)));
            out[2] = static_cast<std::uint8_t>(std::min(255u, straight(row[x] & 0xFF)));
            out[3] = static_cast<std::uint8_t>(a);
        }
    }
    return thumbnail;
}

// An empty list fails with a message. Otherwise the grid is laid out, drawn and encoded as PNG in
// memory, and only then is the file written.
bool contact_sheet__write(const std::string& path, const std::string& title,
                          const std::vector<contact_sheet_entry>& entries, std::string& error) {
    if (entries.empty()) {
        error = "no rendering for a contact sheet";
        return false;
    }
    // Seven entries give 5 columns and 2 rows, which makes a sheet of 5 * 256 + 16 = 1296 by 44 +
    // 2 * 242 = 528 pixels.
    const std::size_t columns = std::min(entries.size(), columns_at_most);
    const std::size_t rows = (entries.size() + columns - 1) / columns;
    const int width = static_cast<int>(columns) * (thumbnail_width + gap) + gap;
    const int height =
        title_height + static_cast<int>(rows) * (thumbnail_height + caption_height + gap);
    cairo_surface_ptr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    std::string bytes;
    bool drawn = cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS;
    if (drawn) {
        cairo_context_ptr cr(cairo_create(surface.get()));
        draw_sheet(cr.get(), title, entries, columns);
        drawn = cairo_status(cr.get()) == CAIRO_STATUS_SUCCESS;
    }
    if (!drawn || cairo_surface_write_to_png_stream(surface.get(), cairo_output__append, &bytes) !=
                      CAIRO_STATUS_SUCCESS) {
        error = "the contact sheet could not be drawn";
        return false;
    }
    return cairo_output__write(path, bytes, error);
}
