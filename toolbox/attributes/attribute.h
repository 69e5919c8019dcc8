#pragma once

#include "toolbox/attributes/attribute_value.h"
#include "toolbox/attributes/managed_object.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

// A named value: a descriptor (its name, letter case kept), a comment and a property word the
// library stores but gives no meaning. Its key in the list that holds it is the descriptor in
// upper case, so lookups ignore letter case. Descriptor and comment never hold a double quote.
class C_attribute : public C_attribute_value, public C_managed_object {
public:
    C_attribute();
    C_attribute(std::string_view descriptor, const C_attribute_value& value,
                std::string_view comment, std::int32_t properties);
    // Copies value, managed-object part, descriptor, comment and properties.
    C_attribute(const C_attribute& other) = default;
    // Not assignable: the key of an attribute held by a list may only change through rename.
    C_attribute& operator=(const C_attribute&) = delete;
    ~C_attribute() override = default;

    const C_attribute_value& value() const { return *this; }
    C_attribute_value& value() { return *this; }

    const std::string& descriptor() const { return descriptor_; }
    const std::string& comment() const { return comment_; }
    std::int32_t properties() const { return properties_; }
    // Sets descriptor and key. For an attribute held by a list this is a rename, so the list's
    // index follows (and a clash raises E_object_already_exists, changing nothing).
    void set_descriptor(std::string_view descriptor);
    void set_comment(std::string_view comment);
    void set_properties(std::int32_t properties) { properties_ = properties; }

    // Gives the attribute a new descriptor and refiles it in its list (it moves to the end). A
    // key held by another attribute of the list raises E_object_already_exists, changing
    // nothing.
    void rename(std::string_view descriptor);

    // Takes the attribute out of the list that holds it (clearing the list's default when it was
    // this attribute) and deletes it. Only attributes held by a list are deleted: the list owns
    // them, whereas a free attribute belongs to someone else. A free attribute raises
    // E_object_not_managed.
    void destroy() override;

    // Descriptors equal (letter case counts) and values equal.
    bool operator==(const C_attribute& other) const;

    // Compact form: ["descriptor"], the value, {"comment"}{properties}{hidden}{modified}.
    std::string encode() const;
    // Reads one attribute from `start`; answers the position after it, or nothing when no name
    // group, an empty or unquoted name, or an undecodable value is found.
    std::optional<std::size_t> decode(std::string_view text, std::size_t start = 0);

    // Stream form: "[DESCRIPTOR]", the value lines, "[COMMENT]", "[PROPERTIES]".
    void write_stream(std::ostream& stream) const;
    void read_stream(std::istream& stream);

    // Keyed form: descriptor, value, comment, properties and the managed-object lines.
    void write(file_stream& file) const override;
    void read(file_stream& file) override;

    // "descriptor=value" and a line feed.
    std::string listing_line() const;

private:
    friend class C_attribute_list;

    // The keyed reading; answers whether the "[DESCRIPTOR]" key was found.
    bool read_keyed(file_stream& file);
    // Whether a list holds this attribute (and so owns it).
    bool is_held() const;
    // Stores descriptor and key without consulting any list.
    void store_descriptor(std::string_view descriptor);

    std::string descriptor_;
    std::string comment_;
    std::int32_t properties_ = 0;
};

std::ostream& operator<<(std::ostream& stream, const C_attribute& attribute);
std::istream& operator>>(std::istream& stream, C_attribute& attribute);
