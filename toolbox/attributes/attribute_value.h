#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class C_attribute_list;
class file_stream;

// Value kinds; the code is what the text forms carry.
enum attribute_kind : std::uint32_t {
    kind_none = 0,
    kind_bool = 1,
    kind_float = 2,
    kind_integer_32 = 3,
    kind_seconds_elapsed = 4,
    kind_string = 5,
    kind_list = 6,
    kind_natural_64 = 7,
};

// One value of one kind. Every field exists whatever the kind; only the field of the current
// kind is meaningful. Stored text never holds a double quote (each becomes two single quotes).
class C_attribute_value {
public:
    C_attribute_value();
    explicit C_attribute_value(bool value);
    explicit C_attribute_value(float value);
    explicit C_attribute_value(std::int32_t value);
    explicit C_attribute_value(std::uint64_t value);
    // A seconds count is a distinct kind of the same width as an integer, hence the tag.
    struct seconds {
        std::uint32_t count;
    };
    explicit C_attribute_value(seconds value);
    explicit C_attribute_value(std::string_view text);
    explicit C_attribute_value(const char* text) : C_attribute_value(std::string_view(text)) {}
    explicit C_attribute_value(const C_attribute_list& list);
    C_attribute_value(const C_attribute_value& other);
    // Copies the kind and the field of that kind only.
    C_attribute_value& operator=(const C_attribute_value& other);
    virtual ~C_attribute_value();

    std::uint32_t kind() const { return kind_; }
    const char* kind_name() const;
    static const char* kind_name(std::uint32_t kind);

    // Typed reads raise E_attribute_type_mismatch for a value of another kind.
    bool as_bool() const;
    float as_float() const;
    std::int32_t as_integer_32() const;
    std::uint64_t as_natural_64() const;
    std::uint32_t as_seconds_elapsed() const;
    std::string as_string() const;
    // A new deep copy of the nested list.
    C_attribute_list as_list() const;
    // The nested list itself for a list value, else null (no copy, no exception).
    const C_attribute_list* nested_list() const;

    // Typed writes store the value and set the kind; other fields stay as they were.
    void set_bool(bool value);
    void set_float(float value);
    void set_integer_32(std::int32_t value);
    void set_natural_64(std::uint64_t value);
    void set_seconds_elapsed(std::uint32_t value);
    void set_string(std::string_view text);
    // Stores a deep copy. A list nested attribute_limits::max_list_depth - 1 deep or more is
    // refused with an error, so that every list holding values stays readable.
    void set_list(const C_attribute_list& list);

    // Same kind (not none) and equal values; floats within 0.000499.
    bool operator==(const C_attribute_value& other) const;

    // Display text: "true"/"false", "%6 decimals", decimal, local date and time, the text,
    // "<attribute_type_list>", sixteen hexadecimal digits, or "<Unknown>".
    std::string to_text() const;

    // Compact form: the kind's tag and "[payload]"; nothing at all for kind none.
    std::string encode() const;
    // Reads a tag and its payload from `start`. Answers the position after the payload, or
    // nothing (the value then undefined) for an unknown tag, a missing group or a list nested
    // too deeply.
    std::optional<std::size_t> decode(std::string_view text, std::size_t start = 0);

    // The compact payload as the listing shows it (text bare, a list as its listing lines).
    std::string listing_text() const;

    // Stream form: "[KIND]" and, for the kinds that have one, "[VALUE]" lines; a list value is
    // followed by the nested list's own lines.
    void write_stream(std::ostream& stream) const;
    void read_stream(std::istream& stream);

    // Keyed form: "[KIND]" and "[VALUE]"; a list value is followed by the nested list's lines.
    virtual void write(file_stream& file) const;
    virtual void read(file_stream& file);

protected:
    // Clears to kind none with empty text and every number zero (the nested list goes).
    void clear_value();
    // Reads a value's text as the compact decoding reads a payload of that kind.
    void set_from_text(std::uint32_t kind, std::string_view text);

private:
    // Whether a list read into this value stays within attribute_limits::max_list_depth.
    static bool nested_list_fits();
    // Makes a new nested list, lets `fill` read it at the right nesting level and keeps it.
    template <class Fill> void fill_nested_list(Fill fill);
    void set_list_owned(std::unique_ptr<C_attribute_list> list);

    std::uint32_t kind_ = kind_none;
    std::string text_;
    std::int32_t integer_32_ = 0;
    std::uint64_t natural_64_ = 0;
    bool bool_ = false;
    float float_ = 0.0f;
    std::uint32_t seconds_ = 0;
    std::unique_ptr<C_attribute_list> list_;
};

std::ostream& operator<<(std::ostream& stream, const C_attribute_value& value);
std::istream& operator>>(std::istream& stream, C_attribute_value& value);
