/*
 * Manages attributes as a C_object_manager that owns what it holds: every add variant checks the
 * object is a C_attribute and hands it to the base, and clearing deletes them. Copying and
 * assignment build fresh attributes from the source's, in order. Each reader makes a new
 * attribute, fills it from compact text, the tagged stream or the keyed file, and only then adds
 * it; each reader also holds a list_nesting_level for its whole run. The default is carried by
 * key: writers store the default-or-first attribute's key, or "NONE SET" for an empty list, and
 * take_default_from applies it after all attributes are in.
 */
#include "toolbox/attributes/attribute_list.h"

#include "toolbox/attributes/attribute_stream.h"
#include "toolbox/attributes/attribute_text.h"
#include "toolbox/attributes/exceptions.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/text_file.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <vector>

C_attribute_list::C_attribute_list(const C_attribute_list& other) : C_object_manager() {
    // A throwing constructor never runs its destructor, so the catch clears the attributes already
    // added before rethrowing.
    try {
        for (std::size_t p = 0; p < other.size(); ++p)
            add(std::make_unique<C_attribute>(other.attribute_at(p)));
    } catch (...) {
        clear();
        throw;
    }
}

C_attribute_list& C_attribute_list::operator=(const C_attribute_list& other) {
    if (this == &other)
        return *this;
    // Copied before anything is deleted, so a failure leaves the list as it was.
    std::vector<std::unique_ptr<C_attribute>> copies;
    copies.reserve(other.size());
    for (std::size_t p = 0; p < other.size(); ++p)
        copies.push_back(std::make_unique<C_attribute>(other.attribute_at(p)));
    // The default is carried as a key, since the copies are new objects; it is read before clear,
    // which cannot touch the source because self-assignment returned early.
    const std::string default_key =
        other.size() == 0 ? std::string() : other.default_or_first().name();

    clear();
    for (auto& copy : copies)
        add(std::move(copy));
    set_directory(other.directory());
    // An empty source gives an empty key, which, as in take_default_from, leaves no default.
    set_default(default_key);
    return *this;
}

C_attribute_list::~C_attribute_list() {
    clear();
}

C_attribute& C_attribute_list::add_attribute(std::string_view descriptor,
                                             const C_attribute_value& value,
                                             std::string_view comment, std::int32_t properties) {
    return add(std::make_unique<C_attribute>(descriptor, value, comment, properties));
}

C_attribute& C_attribute_list::add(std::unique_ptr<C_attribute> attribute) {
    // The pointer is released only after the base add succeeds, so when add throws the unique_ptr
    // still deletes the attribute.
    add(static_cast<C_managed_object&>(*attribute));
    return *attribute.release();
}

void C_attribute_list::add(C_managed_object& object) {
    // find_attribute and attribute_at cast with static_cast, which relies on every held object
    // being a C_attribute.
    if (dynamic_cast<C_attribute*>(&object) == nullptr)
        error__report("C_attribute_list::add", "only attributes belong in an attribute list");
    C_object_manager::add(object);
}

void C_attribute_list::rename(C_managed_object& object, std::string_view old_name,
                              std::string_view new_name) {
    // Quotes are replaced before the base rename, so the key it files under matches the descriptor
    // stored afterwards.
    const std::string descriptor = attribute_text__replace_quotes(new_name);
    C_object_manager::rename(object, old_name, descriptor);
    auto* attribute = dynamic_cast<C_attribute*>(&object);
    if (attribute != nullptr && holds(*attribute) &&
        attribute->name() == attribute_text__key(descriptor))
        attribute->descriptor_ = descriptor;
}

C_attribute& C_attribute_list::find_attribute(std::string_view name, bool include_hidden) const {
    // Only attributes are ever added (see add).
    return static_cast<C_attribute&>(find(name, include_hidden));
}

C_attribute& C_attribute_list::attribute_at(std::size_t position) const {
    // Raises before calling at, so an out-of-range position never reaches the base.
    if (position >= size())
        throw E_object_not_managed();
    return static_cast<C_attribute&>(at(position));
}

bool C_attribute_list::operator==(const C_attribute_list& other) const {
    if (size() != other.size())
        return false;
    for (std::size_t p = 0; p < size(); ++p) {
        // Compared by position, so the same attributes in a different order are unequal.
        if (!(attribute_at(p) == other.attribute_at(p)))
            return false;
    }
    return true;
}

// Recursive: a list whose only list value holds a list without list values answers 1 + 1 = 2; an
// empty list answers 1.
unsigned C_attribute_list::depth() const {
    unsigned deepest = 0;
    for (std::size_t p = 0; p < size(); ++p) {
        if (const C_attribute_list* nested = attribute_at(p).nested_list())
            deepest = std::max(deepest, nested->depth());
    }
    return deepest + 1;
}

std::string C_attribute_list::encode() const {
    std::string text;
    for (std::size_t p = 0; p < size(); ++p)
        text += attribute_at(p).encode();
    return text;
}

std::string C_attribute_list::encode_bracketed() const {
    std::string text(1, '[');
    text += encode();
    text += ']';
    return text;
}

void C_attribute_list::decode(std::string_view text) {
    list_nesting_level level;
    std::size_t position = 0;
    while (true) {
        // A fresh attribute each time; one that fails to decode or to add is deleted by its
        // unique_ptr, and the attributes added before it stay.
        auto attribute = std::make_unique<C_attribute>();
        const auto end = attribute->decode(text, position);
        if (!end)
            return;
        position = *end;
        add(std::move(attribute));
    }
}

void C_attribute_list::decode_bracketed(std::string_view text) {
    // A text without a "[" group leaves the list unchanged.
    if (const auto group = attribute_text__extract_group(text, 0, '[', ']', false))
        decode(group->text);
}

void C_attribute_list::take_default_from(const std::string& key) {
    // "NONE SET" is what the writers store for an empty list; a key the list does not hold is
    // ignored, leaving the current default.
    if (key == "NONE SET")
        set_default(std::string());
    else if (contains(key))
        set_default(key);
}

void C_attribute_list::write_stream(std::ostream& stream) const {
    stream << "[ATTRIBUTE_COUNT]" << size() << '\n';
    // The extra line feed leaves an empty line after each attribute, which expect_tag passes over
    // while searching for the next "[".
    for (std::size_t p = 0; p < size(); ++p)
        stream << attribute_at(p) << '\n';
    // A non-empty list without a default writes its first attribute's key, so reading it back
    // makes that attribute the explicit default.
    stream << "[DEFAULT]\"" << (size() == 0 ? std::string("NONE SET") : default_or_first().name())
           << "\"\n";
}

void C_attribute_list::read_stream(std::istream& stream) {
    list_nesting_level level;
    attribute_stream__expect_tag(stream, "[ATTRIBUTE_COUNT]");
    const std::uint32_t count = attribute_text__to_word(attribute_stream__read_word(stream));
    attribute_stream__skip_line(stream);
    // Nothing is reserved by the count: each attribute must be there to be read.
    for (std::uint32_t i = 0; i < count; ++i) {
        auto attribute = std::make_unique<C_attribute>();
        attribute->read_stream(stream);
        add(std::move(attribute));
    }
    attribute_stream__expect_tag(stream, "[DEFAULT]");
    const std::string key = attribute_stream__read_quoted(stream);
    attribute_stream__skip_line(stream);
    take_default_from(key);
}

void C_attribute_list::write(file_stream& file) const {
    text_file__write_field(file, "[ATTRIBUTE_COUNT]", 30, 0, ' ', false);
    text_file__write_field(file, std::to_string(size()), 40, 1, ' ', false);
    text_file__write_line(file, " ");
    for (std::size_t p = 0; p < size(); ++p)
        attribute_at(p).write(file);
    text_file__write_field(file, "[DEFAULT]", 30, 0, ' ', false);
    if (size() == 0)
        text_file__write_field(file, "NONE SET", 40, 0, ' ', false);
    else
        text_file__write_field(file, default_or_first().name(), 40, 0, ' ', true);
    text_file__write_line_ends(file, 1);
}

void C_attribute_list::read(file_stream& file) {
    list_nesting_level level;
    // The count starts at zero, so a file without "[ATTRIBUTE_COUNT]" adds no attributes.
    std::uint32_t count = 0;
    text_file__read_key_unsigned(file, "[ATTRIBUTE_COUNT]", count);
    // Nothing is reserved by the count: each attribute must be found to be added.
    for (std::uint32_t i = 0; i < count; ++i) {
        auto attribute = std::make_unique<C_attribute>();
        if (!attribute->read_keyed(file))
            error__report_detail("C_attribute_list::read", "fewer attributes than counted",
                                 file.path());
        add(std::move(attribute));
    }
    std::string key;
    // The "[DEFAULT]" key is optional; without it the default is left alone.
    if (text_file__read_key_text(file, "[DEFAULT]", key))
        take_default_from(key);
}

std::string C_attribute_list::listing() const {
    std::string text;
    for (std::size_t p = 0; p < size(); ++p)
        text += attribute_at(p).listing_line();
    return text;
}

std::ostream& operator<<(std::ostream& stream, const C_attribute_list& list) {
    list.write_stream(stream);
    return stream;
}

std::istream& operator>>(std::istream& stream, C_attribute_list& list) {
    list.read_stream(stream);
    return stream;
}
