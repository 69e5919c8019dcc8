#pragma once

// The LCh image: an image made of objects, each holding a base colour and a colour map in which
// every distinct colour is stored as lightness, chroma and hue offsets from that base together
// with the pixel runs that show it. Exchanging the base colour recolours the whole object while
// its shading stays.
//
// The colour map is kept as four flat arrays in depth-first order (hue entries, then chroma
// entries, lightness entries and runs), each parent naming the contiguous range of its children,
// so that a map of tens of thousands of colours and millions of runs costs four allocations.

#include "toolbox/colour/colour.h"
#include "toolbox/foundation/file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::uint32_t image_LCh_identifier = 220667;
inline constexpr float image_LCh_current_version = 7.0f;
inline constexpr std::uint16_t image_LCh_current_object_version = 6;
// Both origins of an image that has no object yet.
inline constexpr std::uint32_t image_LCh_no_origin = 0xFFFFFFFFu;

// `length` pixels of one row from column `x`, relative to the object's top-left corner.
struct LCh_run {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t length = 0;
    bool operator==(const LCh_run&) const = default;
};

// One distinct colour of an object.
struct LCh_lightness_entry {
    float offset = 0.0f;
    std::uint16_t R = 0, G = 0, B = 0; // display values last computed for this colour
    std::uint32_t pixels = 0;
    std::uint32_t first_run = 0; // index into LCh_colour_map::runs
    std::uint32_t run_count = 0;
    bool operator==(const LCh_lightness_entry&) const = default;
};

struct LCh_chroma_entry {
    float offset = 0.0f;
    std::uint32_t first_lightness = 0;
    std::uint32_t lightness_count = 0;
    bool operator==(const LCh_chroma_entry&) const = default;
};

struct LCh_hue_entry {
    float offset = 0.0f; // radians
    std::uint32_t first_chroma = 0;
    std::uint32_t chroma_count = 0;
    bool operator==(const LCh_hue_entry&) const = default;
};

struct LCh_colour_map {
    std::vector<LCh_hue_entry> hues;
    std::vector<LCh_chroma_entry> chromas;
    std::vector<LCh_lightness_entry> lightnesses;
    std::vector<LCh_run> runs;
    bool operator==(const LCh_colour_map&) const = default;
};

struct LCh_statistics {
    std::uint32_t colour_count = 0;
    std::uint32_t pixel_count = 0;
    float lightness_min = 0.0f, lightness_max = 0.0f;
    float chroma_min = 0.0f, chroma_max = 0.0f;
    bool hue_range_known = false;
    float hue_start = 0.0f, hue_end = 0.0f;
};

struct LCh_object {
    std::uint16_t object_id = 0;
    std::optional<std::string> object_name;
    std::uint16_t x = 0, y = 0, width = 0, height = 0;
    colour base_colour; // as stored; its name is the colour's name
    colour base_LCh;    // base_colour as CIE LCh; the offsets are relative to it
    std::uint32_t generator_method = 0;
    bool rgb_stale = false;
    std::uint32_t spare_long = 1000;
    bool displayed = true;
    std::uint32_t render_mode = 0;
    float percent_in_gamut = 100.0f;
    std::vector<std::uint16_t> linked_objects;
    LCh_statistics statistics;
    std::uint16_t object_version = image_LCh_current_object_version;
    std::uint32_t calibration_stamp = 0;
    std::uint32_t second_stamp = 0;
    LCh_colour_map map;
};

struct LCh_image {
    std::uint32_t identifier = image_LCh_identifier;
    float version = image_LCh_current_version;
    std::optional<std::string> image_name;
    std::uint16_t spare_word = 1;
    std::uint16_t next_object_id = 1;
    std::uint16_t image_width = 0;
    std::uint16_t image_height = 0;
    // Object positions and the origin share one frame: the origin is where the image's top-left
    // corner lies, so an object is drawn at column x - origin_x and row y - origin_y. Building
    // objects from pixel lists keeps the pixels' own positions; normalising moves the origin
    // to 0 and every position with it.
    std::uint32_t origin_x = image_LCh_no_origin;
    std::uint32_t origin_y = image_LCh_no_origin;
    std::optional<std::string> file_name;
    // Front first: objects read from a file keep file order, new objects go to the front.
    std::vector<LCh_object> objects;
};

// ---- Image level ------------------------------------------------------------------------------

LCh_image image_LCh__new();
// A new image with positions normalised and no file name.
LCh_image image_LCh__new_normalised();

// Reads the whole file after the validity test: missing, foreign or wrong-version files give the
// warning "Failed to open LCh image" and no image, and so does a file whose objects are all
// empty. A damaged file raises an error naming it.
std::optional<LCh_image> image_LCh__open(std::string_view file_name, std::uint32_t illuminant,
                                         std::uint32_t observer, bool marking,
                                         std::uint32_t render_mode, bool skip_rgb_check);
// The same from a stream the caller opened, from its current position; the file name is
// "Undefined".
std::optional<LCh_image> image_LCh__read_from_file(file_stream& stream, std::uint32_t illuminant,
                                                   std::uint32_t observer, bool marking,
                                                   std::uint32_t render_mode, bool skip_rgb_check);
// Reads the image's own file again; the objects held are replaced. False when the file no longer
// opens as an image.
bool image_LCh__reload(LCh_image& image, std::uint32_t illuminant, std::uint32_t observer,
                       bool marking, std::uint32_t render_mode, bool skip_rgb_check);

// Normalises positions, takes the name and writes version 7 there (through a temporary file, so
// a failed write leaves any file of that name as it was). An empty name only normalises and clears
// the image's file name.
bool image_LCh__save(LCh_image& image, std::string_view file_name, bool close_after);
// Version 7 under a new name, or under the image's own one; positions as held.
bool image_LCh__save_to(LCh_image& image, std::string_view file_name);
bool image_LCh__save_in_place(LCh_image& image);
// Disposes every object and the names; the image is empty afterwards.
void image_LCh__close(LCh_image& image);

// Raises "object not found" under image_LCh__get_object when no object has the id. The reference
// holds until objects are added or removed.
LCh_object& image_LCh__get_object(LCh_image& image, std::uint16_t object_id);
const LCh_object& image_LCh__get_object(const LCh_image& image, std::uint16_t object_id);
bool image_LCh__has_object(const LCh_image& image, std::uint16_t object_id);
// Which ids the image's objects hold, by id.
std::vector<bool> image_LCh__object_ids_in_use(const LCh_image& image);
// The id the next new object gets: the first from next_object_id on (wrapping past 65535 to 1)
// that `in_use` does not name, set as next_object_id and marked in use. Raises "no object id
// left" under `function` when every id is taken.
std::uint16_t image_LCh__claim_object_id(LCh_image& image, std::vector<bool>& in_use,
                                         const char* function);

std::uint16_t image_LCh__width(const LCh_image& image);
std::uint16_t image_LCh__height(const LCh_image& image);
std::uint16_t image_LCh__object_count(const LCh_image& image);
// 0 for an image without objects.
std::uint16_t image_LCh__first_object_id(const LCh_image& image);

// Subtracts the origins from every object's position and sets them to 0.
void image_LCh__normalise_positions(LCh_image& image);

enum image_LCh_size_class : std::int32_t {
    image_size_small = 0,
    image_size_medium = 1,
    image_size_large = 2,
    image_size_huge = 3
};
image_LCh_size_class image_LCh__size_class(const LCh_image& image);
// "Small", "Medium", "Large", "Huge".
const char* image_LCh__size_class_name(image_LCh_size_class size_class);

// ---- Object accessors -------------------------------------------------------------------------

std::uint16_t image_LCh__object_x(const LCh_image& image, std::uint16_t id);
std::uint16_t image_LCh__object_y(const LCh_image& image, std::uint16_t id);
std::uint16_t image_LCh__object_width(const LCh_image& image, std::uint16_t id);
std::uint16_t image_LCh__object_height(const LCh_image& image, std::uint16_t id);
std::uint32_t image_LCh__object_pixel_count(const LCh_image& image, std::uint16_t id);
std::uint32_t image_LCh__object_colour_count(const LCh_image& image, std::uint16_t id);
bool image_LCh__object_displayed(const LCh_image& image, std::uint16_t id);
std::optional<std::string> image_LCh__object_name(const LCh_image& image, std::uint16_t id);
colour image_LCh__object_base_colour(const LCh_image& image, std::uint16_t id);
std::optional<std::string> image_LCh__object_base_colour_name(const LCh_image& image,
                                                              std::uint16_t id);
colour image_LCh__object_base_LCh(const LCh_image& image, std::uint16_t id);
float image_LCh__object_base_L(const LCh_image& image, std::uint16_t id);
float image_LCh__object_base_C(const LCh_image& image, std::uint16_t id);
float image_LCh__object_base_h(const LCh_image& image, std::uint16_t id);

// ---- Display ----------------------------------------------------------------------------------

void image_LCh__show_object(LCh_image& image, std::uint16_t id);
void image_LCh__hide_object(LCh_image& image, std::uint16_t id);
// The object and every object reachable from it through links.
void image_LCh__show_linked_objects(LCh_image& image, std::uint16_t id);
void image_LCh__hide_linked_objects(LCh_image& image, std::uint16_t id);
void image_LCh__show_all_hidden(LCh_image& image);
void image_LCh__hide_all_shown(LCh_image& image);
std::uint16_t image_LCh__count_shown(const LCh_image& image);
std::uint16_t image_LCh__count_hidden(const LCh_image& image);
std::vector<std::uint16_t> image_LCh__shown_objects(const LCh_image& image);
std::vector<std::uint16_t> image_LCh__hidden_objects(const LCh_image& image);

// ---- Links ------------------------------------------------------------------------------------

// Puts b at the front of a's links. Refused (false) when a = b, when a is already reachable from
// b, or when a already links b directly.
bool image_LCh__link(LCh_image& image, std::uint16_t a, std::uint16_t b);
// Removing a link that is not there does nothing.
void image_LCh__unlink(LCh_image& image, std::uint16_t a, std::uint16_t b);
// Whether b is linked from a, directly or (when recursive) through other objects.
bool image_LCh__is_linked(const LCh_image& image, std::uint16_t a, std::uint16_t b, bool recursive);
// Every object reachable from `id` through links, each once, nearest first; with the object
// itself at the front when asked. Links naming no object of the image are passed over.
std::vector<std::uint16_t> image_LCh__reachable_objects(const LCh_image& image, std::uint16_t id,
                                                        bool include_self);
std::uint16_t image_LCh__count_reachable_objects(const LCh_image& image, std::uint16_t id);
// Every object from which `id` is reachable, in list order.
std::vector<std::uint16_t> image_LCh__objects_reaching(const LCh_image& image, std::uint16_t id);
std::uint16_t image_LCh__count_objects_reaching(const LCh_image& image, std::uint16_t id);

// ---- Colour map statistics --------------------------------------------------------------------

// The pixel-weighted mean of the offsets plus base_LCh, as CIE LCh under base_LCh's pair.
colour image_LCh__object_mean_colour(const LCh_image& image, std::uint16_t id);
// m := (m + v) / 2 over the chroma entries (lightness entries), starting from the first value.
float image_LCh__object_running_mean_chroma(const LCh_image& image, std::uint16_t id);
float image_LCh__object_running_mean_lightness(const LCh_image& image, std::uint16_t id);

// ---- Copies, deletion ------------------------------------------------------------------------

// A deep copy of the object as object version 6.
LCh_object image_LCh__duplicate_object(const LCh_object& object);
// A deep copy of the image with every object duplicated.
LCh_image image_LCh__duplicate(const LCh_image& image);
// A copy that keeps only the pixels inside (or outside) the rectangle of columns left..right and
// rows top..bottom (inclusive, image positions). Runs crossing an edge are cut there; the boxes
// of the objects are recomputed from what stays, and objects left without pixels are dropped.
LCh_image image_LCh__duplicate_rectangle(const LCh_image& image, std::uint32_t left,
                                         std::uint32_t top, std::uint32_t right,
                                         std::uint32_t bottom, bool inside);

// Removes the id from every link list and the object from the image.
void image_LCh__delete_object(LCh_image& image, std::uint16_t id);
// Deletes the object only when it has no colours or no pixels; answers whether it did.
bool image_LCh__delete_object_if_empty(LCh_image& image, std::uint16_t id);

// ---- Colour map helpers shared by the reader and the model -----------------------------------

// The shortest arc of hue offsets that holds every hue entry (the entries sorted ascending);
// sets hue_range_known. Nothing is changed for an object without hue entries.
void image_LCh__find_hue_range(LCh_object& object);
// Merges runs of one lightness entry that continue each other in the same row (the earlier one
// not 65535 long); the run counts drop accordingly.
void image_LCh__merge_runs(LCh_colour_map& map);
// Sum of every run length.
std::uint64_t image_LCh__sum_of_runs(const LCh_colour_map& map);
