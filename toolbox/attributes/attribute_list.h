#pragma once

#include "toolbox/attributes/attribute.h"
#include "toolbox/attributes/object_manager.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

// Attributes in insertion order, found by descriptor without regard to letter case. The list owns
// its attributes: destroying or assigning it deletes every attribute it holds, while removing or
// detaching one through the manager operations hands it back to the caller.
class C_attribute_list : public C_object_manager {
public:
    C_attribute_list() = default;
    // A deep copy of every attribute (hidden ones included) in order; the copy has no default.
    C_attribute_list(const C_attribute_list& other);
    // Replaces the attributes by deep copies of the source's, copies its directory text and makes
    // default the attribute whose key is that of the source's default-or-first attribute.
    C_attribute_list& operator=(const C_attribute_list& other);
    ~C_attribute_list() override;

    // Creates an attribute from the parts and adds it; a descriptor whose upper-case form is
    // already a key raises E_object_already_exists with that key, adding nothing.
    C_attribute& add_attribute(std::string_view descriptor, const C_attribute_value& value,
                               std::string_view comment, std::int32_t properties);
    // Adds an attribute, taking it over.
    C_attribute& add(std::unique_ptr<C_attribute> attribute);
    // Adds a heap-allocated C_attribute, which the list then owns (unless removed again). Other
    // managed objects are refused with an error: the list deletes what it holds as attributes.
    void add(C_managed_object& object) override;
    // The manager's rename; the attribute's descriptor follows the new name.
    void rename(C_managed_object& object, std::string_view old_name,
                std::string_view new_name) override;

    C_attribute& find_attribute(std::string_view name, bool include_hidden) const;
    // The attribute at a position in order, hidden ones counted (position < count(true)).
    C_attribute& attribute_at(std::size_t position) const;

    // Same number of attributes and, position by position, equal attributes (descriptor and
    // value); comments, properties, hidden flags, times and the default take no part.
    bool operator==(const C_attribute_list& other) const;

    // Levels of lists, this one included: 1 for a list without list values.
    unsigned depth() const;

    // Compact form: the attributes' compact forms concatenated, and the same in "[" "]".
    std::string encode() const;
    std::string encode_bracketed() const;
    // Adds the attributes found in a compact text. Malformed text never raises: decoding stops
    // at the first attribute it cannot read, keeping those before it. A key the list already
    // holds raises E_object_already_exists.
    void decode(std::string_view text);
    // Decodes the content of the first "[" group of the text.
    void decode_bracketed(std::string_view text);

    // Stream form: "[ATTRIBUTE_COUNT]", each attribute's lines and an empty line, "[DEFAULT]".
    void write_stream(std::ostream& stream) const;
    // Adds the attributes read; E_unexpected_end_of_file at a tag out of place.
    void read_stream(std::istream& stream);

    // Keyed form: "[ATTRIBUTE_COUNT]", each attribute's lines, "[DEFAULT]".
    void write(file_stream& file) const;
    // Adds the attributes read. A file that ends before the counted attributes is an error.
    void read(file_stream& file);

    // Each attribute's listing line, in order, hidden ones included.
    std::string listing() const;

private:
    void take_default_from(const std::string& key);
};

std::ostream& operator<<(std::ostream& stream, const C_attribute_list& list);
std::istream& operator>>(std::istream& stream, C_attribute_list& list);
