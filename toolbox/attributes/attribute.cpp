/*
 * Implements a named value: a C_attribute_value plus a descriptor, a comment and a signed property
 * word, with its list key derived from the descriptor. Every change of descriptor goes through
 * set_descriptor, which renames through the holding list when a list holds the attribute and
 * stores directly otherwise, so the list's index and the key never drift apart. The attribute is
 * written and read in three forms that each keep a fixed field order: a compact bracketed text, a
 * tagged stream form and a keyed file form, plus a one-line listing.
 */
#include "toolbox/attributes/attribute.h"

#include "toolbox/attributes/attribute_stream.h"
#include "toolbox/attributes/attribute_text.h"
#include "toolbox/attributes/exceptions.h"
#include "toolbox/attributes/object_manager.h"
#include "toolbox/foundation/text_file.h"

#include <istream>
#include <ostream>

namespace {

// At least two characters are required so that a lone '"' does not count as both the opening and
// the closing quote.
bool is_quoted(std::string_view text) {
    return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

// Callers check is_quoted first; "\"abc\"" gives "abc" and "\"\"" gives an empty view.
std::string_view unquoted(std::string_view text) {
    return text.substr(1, text.size() - 2);
}

} // namespace

C_attribute::C_attribute() = default;

C_attribute::C_attribute(std::string_view descriptor, const C_attribute_value& value,
                         std::string_view comment, std::int32_t properties)
    : C_attribute_value(value), comment_(attribute_text__replace_quotes(comment)),
      properties_(properties) {
    store_descriptor(attribute_text__replace_quotes(descriptor));
}

void C_attribute::store_descriptor(std::string_view descriptor) {
    descriptor_ = descriptor;
    // The key is always recomputed from the stored descriptor, so name() and descriptor_ change
    // together.
    set_name(attribute_text__key(descriptor_), false);
}

bool C_attribute::is_held() const {
    return manager() != nullptr && manager()->holds(*this);
}

void C_attribute::set_descriptor(std::string_view descriptor) {
    // A held attribute must be renamed through its list so the list's lookup follows the new key;
    // a free one just stores the text.
    if (is_held())
        rename(descriptor);
    else
        store_descriptor(attribute_text__replace_quotes(descriptor));
}

void C_attribute::set_comment(std::string_view comment) {
    comment_ = attribute_text__replace_quotes(comment);
}

void C_attribute::rename(std::string_view descriptor) {
    const std::string replaced = attribute_text__replace_quotes(descriptor);
    if (!is_held()) {
        store_descriptor(replaced);
        return;
    }
    C_object_manager& list = *manager();
    // A change of letter case only keeps the same key, so it is not taken for a clash with itself.
    const std::string key = attribute_text__key(replaced);
    // Checked first: a clash must not leave the attribute outside its list.
    if (key != name() && list.contains(key))
        throw E_object_already_exists(key);
    // Out and straight back in: the attribute stays alive, so a default that names it stays.
    list.remove(*this, false);
    store_descriptor(replaced);
    list.add(*this);
}

void C_attribute::destroy() {
    if (!is_held())
        throw E_object_not_managed(name());
    // Removed from the list before deletion, so the list never keeps a pointer to freed memory;
    // nothing may touch members after delete this.
    manager()->remove(*this, true);
    delete this;
}

bool C_attribute::operator==(const C_attribute& other) const {
    return descriptor_ == other.descriptor_ && value() == other.value();
}

std::string C_attribute::encode() const {
    // The property word is written unsigned, so -1 encodes as 4294967295; decode reads it back
    // through attribute_text__to_word and casts it to std::int32_t again.
    return "[\"" + descriptor_ + "\"]" + C_attribute_value::encode() + "{\"" + comment_ + "\"}{" +
           std::to_string(static_cast<std::uint32_t>(properties_)) + "}" +
           C_managed_object::encode();
}

std::optional<std::size_t> C_attribute::decode(std::string_view text, std::size_t start) {
    const auto name_group = attribute_text__extract_group(text, start, '[', ']', false);
    if (!name_group || !is_quoted(name_group->text) || unquoted(name_group->text).empty())
        return std::nullopt;
    // The descriptor is applied before the value is decoded; for a held attribute this is a rename
    // and can throw on a clashing key.
    set_descriptor(unquoted(name_group->text));
    const auto value_end = C_attribute_value::decode(text, name_group->end);
    if (!value_end)
        return std::nullopt;

    std::size_t position = *value_end;
    // Reset first, so a text without trailing groups leaves an empty comment and zero properties
    // instead of earlier ones.
    comment_.clear();
    properties_ = 0;
    // The trailing groups belong to this attribute only when they come before the next "[".
    const auto comment = attribute_text__extract_group(text, position, '{', '}', false, '[');
    // An unquoted first brace group is not taken as a comment; position stays after the value.
    if (comment && is_quoted(comment->text)) {
        comment_ = attribute_text__replace_quotes(unquoted(comment->text));
        position = comment->end;
        const auto properties = attribute_text__extract_group(text, position, '{', '}', false, '[');
        if (properties) {
            properties_ = static_cast<std::int32_t>(attribute_text__to_word(properties->text));
            // With both groups present the managed-object groups are read too, and this path skips
            // unhide and touch.
            return C_managed_object::decode(text, properties->end);
        }
    }
    unhide();
    touch();
    return position;
}

void C_attribute::write_stream(std::ostream& stream) const {
    // Quotes are safe delimiters here because descriptor and comment have had their double quotes
    // replaced, so read_quoted gets them back whole.
    stream << "[DESCRIPTOR]\"" << descriptor_ << "\"\n";
    C_attribute_value::write_stream(stream);
    stream << "[COMMENT]\"" << comment_ << "\"\n";
    stream << "[PROPERTIES]" << properties_ << '\n';
}

void C_attribute::read_stream(std::istream& stream) {
    // Must read tags in exactly the order write_stream writes them; expect_tag raises at any other
    // tag.
    attribute_stream__expect_tag(stream, "[DESCRIPTOR]");
    set_descriptor(attribute_stream__read_quoted(stream));
    // The rest of the line after the closing quote is passed over so the value's reader starts on
    // its own line.
    attribute_stream__skip_line(stream);
    C_attribute_value::read_stream(stream);
    attribute_stream__expect_tag(stream, "[COMMENT]");
    set_comment(attribute_stream__read_quoted(stream));
    attribute_stream__skip_line(stream);
    attribute_stream__expect_tag(stream, "[PROPERTIES]");
    properties_ =
        static_cast<std::int32_t>(attribute_text__to_word(attribute_stream__read_word(stream)));
    attribute_stream__skip_line(stream);
}

void C_attribute::write(file_stream& file) const {
    text_file__write_field(file, "[DESCRIPTOR]", 30, 0, ' ', false);
    text_file__write_field(file, descriptor_, 40, 0, ' ', true);
    text_file__write_line_ends(file, 1);
    C_attribute_value::write(file);
    text_file__write_field(file, "[COMMENT]", 30, 0, ' ', false);
    text_file__write_field(file, comment_, 40, 0, ' ', true);
    text_file__write_line_ends(file, 1);
    text_file__write_field(file, "[PROPERTIES]", 30, 0, ' ', false);
    text_file__write_integer_field(file, properties_, 40);
    text_file__write_line_ends(file, 1);
    C_managed_object::write(file);
}

void C_attribute::read(file_stream& file) {
    read_keyed(file);
}

bool C_attribute::read_keyed(file_stream& file) {
    // The descriptor is applied last, after every other field is read, so a rename that throws
    // does so only once the whole record has been consumed from the file.
    std::string descriptor = descriptor_;
    const bool found = text_file__read_key_text(file, "[DESCRIPTOR]", descriptor);
    C_attribute_value::read(file);
    std::string comment = comment_;
    if (text_file__read_key_text(file, "[COMMENT]", comment))
        set_comment(comment);
    text_file__read_key_integer(file, "[PROPERTIES]", properties_);
    C_managed_object::read(file);
    set_descriptor(descriptor);
    return found;
}

std::string C_attribute::listing_line() const {
    // listing_text comes from the value part.
    return descriptor_ + "=" + listing_text() + "\n";
}

std::ostream& operator<<(std::ostream& stream, const C_attribute& attribute) {
    attribute.write_stream(stream);
    return stream;
}

std::istream& operator>>(std::istream& stream, C_attribute& attribute) {
    attribute.read_stream(stream);
    return stream;
}
