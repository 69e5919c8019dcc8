/*
 * Holds one attribute value of a chosen kind and moves it between four text forms: the display
 * text, the compact "[TAG][payload]" form, stream lines of "[KIND]"/"[VALUE]" and the keyed file
 * form. The kinds table links each kind code to its name and compact tag; encoding looks a kind up
 * there and decoding looks a tag up. A list value owns its nested list through a unique pointer,
 * and the copy constructor deep-copies it. Every reader of a nested list first checks
 * nested_list_fits and then fills the list through fill_nested_list, which keeps the per-thread
 * nesting count within attribute_limits::max_list_depth.
 */
#include "toolbox/attributes/attribute_value.h"

#include "toolbox/attributes/attribute_limits.h"
#include "toolbox/attributes/attribute_list.h"
#include "toolbox/attributes/attribute_stream.h"
#include "toolbox/attributes/attribute_text.h"
#include "toolbox/attributes/exceptions.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/number.h"
#include "toolbox/foundation/text.h"
#include "toolbox/foundation/text_file.h"

#include <cmath>
#include <ctime>
#include <istream>
#include <ostream>

namespace {

struct kind_entry {
    std::uint32_t kind;
    const char* name;
    const char* tag;
};

// Kind none has no entry, so it names itself "<Unknown>" and encodes to nothing; decode relies on
// the tags being distinct.
constexpr kind_entry kinds[] = {
    {kind_bool, "Bool", "[BOOL]"},
    {kind_float, "float", "[FLOAT]"},
    {kind_integer_32, "integer_32", "[INTEGER_32]"},
    {kind_seconds_elapsed, "seconds_elapsed", "[SECONDS_ELAPSED]"},
    {kind_string, "string", "[STRING]"},
    {kind_list, "list", "[LIST]"},
    {kind_natural_64, "natural_64", "[NATURAL_64]"},
};

// A linear search that answers null for kind none and for any code outside the table.
const kind_entry* entry_of(std::uint32_t kind) {
    for (const kind_entry& entry : kinds) {
        if (entry.kind == kind)
            return &entry;
    }
    return nullptr;
}

// The size test keeps a lone '"' from counting as both the opening and the closing quote.
bool is_quoted(std::string_view text) {
    return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

// The decimal display of a float: six significant digits shown with six decimals.
std::string float_display(float value) {
    return number__format(value, 6, 7, true);
}

// The compact payload of a float: three decimals, at least seven characters ("  0.500").
std::string float_payload(float value) {
    return number__format(value, 3, 7, true);
}

// Reads back the display text of a seconds count ("7 Mar 2024, 09:05:00", local time); a text
// that is not a date is read as a plain count.
std::uint32_t seconds_from_text(const std::string& text) {
    // Zeroed first because strptime sets only the fields its format names.
    std::tm parts{};
    // strptime matches a prefix and answers null on a mismatch; any text after the seconds is
    // ignored.
    const char* end = strptime(text.c_str(), "%d %b %Y, %H:%M:%S", &parts);
    if (end != nullptr) {
        // -1 lets mktime decide whether daylight saving applied on that date rather than assuming
        // either way.
        parts.tm_isdst = -1;
        const std::time_t time = std::mktime(&parts);
        // mktime answers -1 for a time it cannot represent, and the text then falls through to the
        // plain reading.
        if (time != static_cast<std::time_t>(-1))
            return static_cast<std::uint32_t>(time);
    }
    return attribute_text__to_word(text);
}

} // namespace

C_attribute_value::C_attribute_value() = default;

C_attribute_value::C_attribute_value(bool value) : kind_(kind_bool), bool_(value) {}

C_attribute_value::C_attribute_value(float value) : kind_(kind_float), float_(value) {}

C_attribute_value::C_attribute_value(std::int32_t value)
    : kind_(kind_integer_32), integer_32_(value) {}

C_attribute_value::C_attribute_value(std::uint64_t value)
    : kind_(kind_natural_64), natural_64_(value) {}

C_attribute_value::C_attribute_value(seconds value)
    : kind_(kind_seconds_elapsed), seconds_(value.count) {}

C_attribute_value::C_attribute_value(std::string_view text)
    : kind_(kind_string), text_(attribute_text__replace_quotes(text)) {}

// Goes through set_list so that the nesting limit applies to constructed values too.
C_attribute_value::C_attribute_value(const C_attribute_list& list) {
    set_list(list);
}

// Copies every field, not only the current kind's, and deep-copies any list still held, even after
// the value changed to another kind.
C_attribute_value::C_attribute_value(const C_attribute_value& other)
    : kind_(other.kind_), text_(other.text_), integer_32_(other.integer_32_),
      natural_64_(other.natural_64_), bool_(other.bool_), float_(other.float_),
      seconds_(other.seconds_),
      list_(other.list_ ? std::make_unique<C_attribute_list>(*other.list_) : nullptr) {}

// Unlike the copy constructor, this copies only the field of other's kind and keeps this object's
// remaining fields. kind_ is set last, so if copying the list throws, the kind stays as it was.
C_attribute_value& C_attribute_value::operator=(const C_attribute_value& other) {
    if (this == &other)
        return *this;
    // For kind none or an unknown code, only the kind itself is copied.
    switch (other.kind_) {
    case kind_bool:
        bool_ = other.bool_;
        break;
    case kind_float:
        float_ = other.float_;
        break;
    case kind_integer_32:
        integer_32_ = other.integer_32_;
        break;
    case kind_seconds_elapsed:
        seconds_ = other.seconds_;
        break;
    case kind_string:
        text_ = other.text_;
        break;
    case kind_list:
        list_ = std::make_unique<C_attribute_list>(*other.list_);
        break;
    case kind_natural_64:
        natural_64_ = other.natural_64_;
        break;
    default:
        break;
    }
    kind_ = other.kind_;
    return *this;
}

C_attribute_value::~C_attribute_value() = default;

const char* C_attribute_value::kind_name(std::uint32_t kind) {
    const kind_entry* entry = entry_of(kind);
    return entry != nullptr ? entry->name : "<Unknown>";
}

const char* C_attribute_value::kind_name() const {
    return kind_name(kind_);
}

bool C_attribute_value::as_bool() const {
    if (kind_ != kind_bool)
        throw E_attribute_type_mismatch();
    return bool_;
}

float C_attribute_value::as_float() const {
    if (kind_ != kind_float)
        throw E_attribute_type_mismatch();
    return float_;
}

std::int32_t C_attribute_value::as_integer_32() const {
    if (kind_ != kind_integer_32)
        throw E_attribute_type_mismatch();
    return integer_32_;
}

std::uint64_t C_attribute_value::as_natural_64() const {
    if (kind_ != kind_natural_64)
        throw E_attribute_type_mismatch();
    return natural_64_;
}

std::uint32_t C_attribute_value::as_seconds_elapsed() const {
    if (kind_ != kind_seconds_elapsed)
        throw E_attribute_type_mismatch();
    return seconds_;
}

std::string C_attribute_value::as_string() const {
    if (kind_ != kind_string)
        throw E_attribute_type_mismatch();
    return text_;
}

C_attribute_list C_attribute_value::as_list() const {
    if (kind_ != kind_list)
        throw E_attribute_type_mismatch();
    return *list_;
}

const C_attribute_list* C_attribute_value::nested_list() const {
    return kind_ == kind_list ? list_.get() : nullptr;
}

// Any list still held stays owned until clear_value runs or another list replaces it.
void C_attribute_value::set_bool(bool value) {
    bool_ = value;
    kind_ = kind_bool;
}

void C_attribute_value::set_float(float value) {
    float_ = value;
    kind_ = kind_float;
}

void C_attribute_value::set_integer_32(std::int32_t value) {
    integer_32_ = value;
    kind_ = kind_integer_32;
}

void C_attribute_value::set_natural_64(std::uint64_t value) {
    natural_64_ = value;
    kind_ = kind_natural_64;
}

void C_attribute_value::set_seconds_elapsed(std::uint32_t value) {
    seconds_ = value;
    kind_ = kind_seconds_elapsed;
}

void C_attribute_value::set_string(std::string_view text) {
    text_ = attribute_text__replace_quotes(text);
    kind_ = kind_string;
}

void C_attribute_value::set_list(const C_attribute_list& list) {
    // The limit is tested on the list's own depth before copying; the copy is stored only if
    // error__report returns.
    if (list.depth() >= attribute_limits::max_list_depth)
        error__report("C_attribute_value::set_list", "attribute lists nested too deeply");
    set_list_owned(std::make_unique<C_attribute_list>(list));
}

// Takes ownership, and the previous nested list, if any, is destroyed here.
void C_attribute_value::set_list_owned(std::unique_ptr<C_attribute_list> list) {
    list_ = std::move(list);
    kind_ = kind_list;
}

void C_attribute_value::clear_value() {
    kind_ = kind_none;
    text_.clear();
    integer_32_ = 0;
    natural_64_ = 0;
    bool_ = false;
    float_ = 0.0f;
    seconds_ = 0;
    list_.reset();
}

// Kind none never equals anything, itself included, because it falls to the default case.
bool C_attribute_value::operator==(const C_attribute_value& other) const {
    if (kind_ != other.kind_)
        return false;
    switch (kind_) {
    case kind_bool:
        return bool_ == other.bool_;
    case kind_float:
        // The tolerance means 0.5 and 0.5004 compare equal, while 0.5 and 0.501 do not.
        return std::fabs(float_ - other.float_) < 0.000499f;
    case kind_integer_32:
        return integer_32_ == other.integer_32_;
    case kind_seconds_elapsed:
        return seconds_ == other.seconds_;
    case kind_string:
        return text_ == other.text_;
    case kind_list:
        // The nested lists are compared through the list's own operator==.
        return *list_ == *other.list_;
    case kind_natural_64:
        return natural_64_ == other.natural_64_;
    default:
        return false;
    }
}

std::string C_attribute_value::to_text() const {
    switch (kind_) {
    case kind_bool:
        return bool_ ? "true" : "false";
    case kind_float:
        return float_display(float_);
    case kind_integer_32:
        return std::to_string(integer_32_);
    case kind_seconds_elapsed:
        return attribute_text__date(seconds_);
    case kind_string:
        return text_;
    case kind_list:
        return "<attribute_type_list>";
    case kind_natural_64:
        return text__hex64(natural_64_);
    default:
        return "<Unknown>";
    }
}

// With N as depth() raised to at least 1, the new list would sit at N + 1. Outside any reader that
// is 2; inside a list being read at level 3 it is 4. Either must not exceed max_list_depth.
bool C_attribute_value::nested_list_fits() {
    // A value read on its own counts as held by a list, as set_list assumes.
    const unsigned holder = std::max(list_nesting_level::depth(), 1u);
    return holder + 1 <= attribute_limits::max_list_depth;
}

// This value's kind and list change only after fill returns, so an exception from fill leaves them
// as they were.
template <class Fill> void C_attribute_value::fill_nested_list(Fill fill) {
    auto list = std::make_unique<C_attribute_list>();
    // Outside any reader, the temporary guard raises the count to 1 while fill runs and its
    // destructor lowers it back to 0. Inside a reader, the count already covers the holder.
    if (list_nesting_level::depth() == 0) {
        // Stands in for the holding list so that the nested one counts from level 2.
        list_nesting_level holder;
        fill(*list);
    } else {
        fill(*list);
    }
    set_list_owned(std::move(list));
}

namespace {

// The compact payload of every kind but list; the listing shares it (with a bare text).
std::string scalar_payload(std::uint32_t kind, bool flag, float real, std::int32_t integer,
                           std::uint32_t seconds_count, std::uint64_t natural) {
    // Unlike the display text, a seconds count is written as its plain decimal count and a truth
    // value as 1 or 0. String and list give an empty payload, since encode and listing_text build
    // those themselves.
    switch (kind) {
    case kind_bool:
        return flag ? "1" : "0";
    case kind_float:
        return float_payload(real);
    case kind_integer_32:
        return std::to_string(integer);
    case kind_seconds_elapsed:
        return std::to_string(seconds_count);
    case kind_natural_64:
        return text__hex64(natural);
    default:
        return {};
    }
}

} // namespace

// An integer 42 gives "[INTEGER_32][42]" and the text ab gives "[STRING]["ab"]". Stored texts hold
// no double quote, so the quoted payload cannot end early, and the group scanner passes over any
// ']' inside it.
std::string C_attribute_value::encode() const {
    const kind_entry* entry = entry_of(kind_);
    if (entry == nullptr)
        return {};
    std::string payload;
    if (kind_ == kind_string)
        payload = "\"" + text_ + "\"";
    else if (kind_ == kind_list)
        payload = list_->encode();
    else
        payload = scalar_payload(kind_, bool_, float_, integer_32_, seconds_, natural_64_);
    return std::string(entry->tag) + "[" + payload + "]";
}

std::string C_attribute_value::listing_text() const {
    if (kind_ == kind_string)
        return text_;
    if (kind_ == kind_list)
        return list_->listing();
    return scalar_payload(kind_, bool_, float_, integer_32_, seconds_, natural_64_);
}

void C_attribute_value::set_from_text(std::uint32_t kind, std::string_view text) {
    // The text parsers take C strings, and a string_view need not end in a terminator, so a
    // terminated copy is made.
    const std::string copy(text);
    switch (kind) {
    case kind_bool:
        // Any nonzero integer reading counts as true.
        set_bool(text__to_integer(copy.c_str()) != 0);
        break;
    case kind_float:
        set_float(text__to_float(copy.c_str()));
        break;
    case kind_integer_32:
        set_integer_32(text__to_integer(copy.c_str()));
        break;
    case kind_seconds_elapsed:
        set_seconds_elapsed(attribute_text__to_word(copy));
        break;
    case kind_string:
        set_string(copy);
        break;
    case kind_natural_64:
        set_natural_64(text__parse_hex64(copy.c_str()));
        break;
    // Kind list and unknown codes change nothing here; lists are read by their own path.
    default:
        break;
    }
}

std::optional<std::size_t> C_attribute_value::decode(std::string_view text, std::size_t start) {
    // The tag keeps its brackets so it compares directly with the table's tags. For
    // "[INTEGER_32][42]" from 0, the tag ends at 12, the payload "42" ends at 16, and 16 is
    // returned.
    const auto tag = attribute_text__extract_group(text, start, '[', ']', true);
    if (!tag)
        return std::nullopt;
    const kind_entry* entry = nullptr;
    // There is no break, but the tags are distinct, so at most one candidate matches.
    for (const kind_entry& candidate : kinds) {
        if (tag->text == candidate.tag)
            entry = &candidate;
    }
    if (entry == nullptr)
        return std::nullopt;
    const auto payload = attribute_text__extract_group(text, tag->end, '[', ']', false);
    if (!payload)
        return std::nullopt;

    if (entry->kind == kind_string) {
        // The payload must open and close with a quote, and the inner text goes through set_string
        // again.
        if (!is_quoted(payload->text))
            return std::nullopt;
        set_string(payload->text.substr(1, payload->text.size() - 2));
    } else if (entry->kind == kind_list) {
        // Checked before anything is read, so a list nested too deeply leaves this value unchanged
        // and the caller gets nothing.
        if (!nested_list_fits()) {
            warning__report("C_attribute_value::decode", "attribute lists nested too deeply");
            return std::nullopt;
        }
        fill_nested_list([&](C_attribute_list& list) { list.decode(payload->text); });
    } else {
        set_from_text(entry->kind, payload->text);
    }
    // This is the position after the payload's ']', where the caller's next group starts.
    return payload->end;
}

void C_attribute_value::write_stream(std::ostream& stream) const {
    // Writes the code and, after " // ", its name; readers take only the code and skip the rest of
    // the line.
    stream << "[KIND]" << kind_ << " // " << kind_name() << '\n';
    switch (kind_) {
    case kind_bool:
        stream << "[VALUE]" << (bool_ ? "1 // TRUE" : "0 // FALSE") << '\n';
        break;
    case kind_float:
    case kind_integer_32:
    case kind_natural_64:
        stream << "[VALUE]" << to_text() << '\n';
        break;
    case kind_seconds_elapsed:
        // The count comes first so that the reader, which takes one word, recovers it exactly; the
        // date is only a comment.
        stream << "[VALUE]" << seconds_ << " // " << to_text() << '\n';
        break;
    case kind_string:
        stream << "[VALUE]\"" << text_ << "\"\n";
        break;
    // A list has no [VALUE] line; its own lines follow at once, which is what read_stream expects.
    case kind_list:
        // The nested list follows in its own form, so that list values are not lost.
        list_->write_stream(stream);
        break;
    // Kind none writes only the [KIND] line.
    default:
        break;
    }
}

void C_attribute_value::read_stream(std::istream& stream) {
    attribute_stream__expect_tag(stream, "[KIND]");
    // The code is read leniently, so a word with no digits reads as 0, which is kind none.
    const std::uint32_t kind = attribute_text__to_word(attribute_stream__read_word(stream));
    attribute_stream__skip_line(stream);
    // Cleared before reading, so an unknown or kind-none code leaves a value of kind none with
    // zeroed fields.
    clear_value();
    if (kind == kind_list) {
        if (!nested_list_fits())
            error__report("C_attribute_value::read_stream", "attribute lists nested too deeply");
        fill_nested_list([&](C_attribute_list& list) { list.read_stream(stream); });
        return;
    }
    // An unknown code stops here without reading a [VALUE] line, matching write_stream, which
    // writes none for it.
    if (entry_of(kind) == nullptr)
        return;
    attribute_stream__expect_tag(stream, "[VALUE]");
    // Bool is written as "1 // TRUE", so the word read is 1. Floats, integers and hexadecimal
    // naturals are read back from their display texts by set_from_text.
    if (kind == kind_string)
        set_string(attribute_stream__read_quoted(stream));
    else
        set_from_text(kind, attribute_stream__read_word(stream));
    attribute_stream__skip_line(stream);
}

std::ostream& operator<<(std::ostream& stream, const C_attribute_value& value) {
    value.write_stream(stream);
    return stream;
}

std::istream& operator>>(std::istream& stream, C_attribute_value& value) {
    value.read_stream(stream);
    return stream;
}

void C_attribute_value::write(file_stream& file) const {
    // Both lines are always written, so read always meets a [VALUE] key: for a list it carries
    // "<attribute_type_list>", and for kind none "<Unknown>".
    text_file__write_field(file, "[KIND]", 30, 0, ' ', false);
    text_file__write_field(file, std::to_string(kind_), 40, 1, ' ', false);
    text_file__write_text(file, std::string(" // ") + kind_name());
    text_file__write_line_ends(file, 1);
    text_file__write_field(file, "[VALUE]", 30, 0, ' ', false);
    text_file__write_field(file, to_text(), 40, 0, ' ', true);
    text_file__write_line_ends(file, 1);
    // The nested list follows in its own form, so that list values are not lost.
    if (kind_ == kind_list)
        list_->write(file);
}

void C_attribute_value::read(file_stream& file) {
    clear_value();
    std::uint32_t kind = kind_none;
    text_file__read_key_unsigned(file, "[KIND]", kind);
    if (entry_of(kind) == nullptr)
        return;
    std::string text;
    // Read before the list check because write emits [VALUE] for lists too; the nested list's own
    // lines follow it.
    const bool found = text_file__read_key_text(file, "[VALUE]", text);
    if (kind == kind_list) {
        if (!nested_list_fits())
            error__report_detail("C_attribute_value::read", "attribute lists nested too deeply",
                                 file.path());
        fill_nested_list([&](C_attribute_list& list) { list.read(file); });
        return;
    }
    // The kind is set even when [VALUE] is missing, and the value then reads as that kind's
    // cleared field, such as 0 or an empty text.
    kind_ = kind;
    // Truth values written as "true"/"false" and seconds written as dates get their own readings.
    // A bool text other than those two, such as "1", falls to the integer reading.
    if (!found)
        return;
    // Truth values and seconds counts are written as their display texts ("true", a date).
    if (kind == kind_bool && (text == "true" || text == "false"))
        set_bool(text == "true");
    else if (kind == kind_seconds_elapsed)
        set_seconds_elapsed(seconds_from_text(text));
    else
        set_from_text(kind, text);
}
