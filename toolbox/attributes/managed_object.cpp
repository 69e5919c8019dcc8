/*
 * Keeps the state common to managed objects: a name, a hidden flag and the time of the last change
 * as 32-bit seconds. Hiding and showing go through can_hide and can_unhide and refresh the time.
 * Default status is asked of the manager the object is attached to. The flag and time travel in
 * three forms: compact "{flag}{seconds}" groups, stream lines and keyed file lines.
 */
#include "toolbox/attributes/managed_object.h"

#include "toolbox/attributes/attribute_stream.h"
#include "toolbox/attributes/attribute_text.h"
#include "toolbox/attributes/exceptions.h"
#include "toolbox/attributes/object_manager.h"
#include "toolbox/foundation/text_file.h"

#include <istream>
#include <ostream>

C_managed_object::C_managed_object() : name_("<Unknown>"), modified_(attribute_text__now()) {}

// If already hidden, nothing is checked and the time is not refreshed; a refusal raises
// E_attribute_is_locked and leaves the flag unchanged.
void C_managed_object::hide() {
    if (hidden_)
        return;
    if (!can_hide())
        throw E_attribute_is_locked("hidden");
    hidden_ = true;
    touch();
}

void C_managed_object::unhide() {
    if (!hidden_)
        return;
    if (!can_unhide())
        throw E_attribute_is_locked("hidden");
    hidden_ = false;
    touch();
}

void C_managed_object::touch() {
    modified_ = attribute_text__now();
}

// An unchanged name is left alone and the time is not touched, whatever touch_it says.
void C_managed_object::set_name(std::string_view name, bool touch_it) {
    if (name_ == name)
        return;
    name_ = name;
    if (touch_it)
        touch();
}

// Only an object attached to a manager can be made default, and the manager is asked by name.
void C_managed_object::make_default() {
    if (manager_ == nullptr)
        throw E_object_not_managed(name_);
    manager_->set_default(name_);
}

bool C_managed_object::is_default() const {
    if (manager_ == nullptr)
        throw E_object_not_managed(name_);
    return manager_->is_default(name_);
}

// The manager link is not compared.
bool C_managed_object::operator==(const C_managed_object& other) const {
    return name_ == other.name_ && hidden_ == other.hidden_ && modified_ == other.modified_;
}

std::string C_managed_object::encode() const {
    return std::string(hidden_ ? "{1}" : "{0}") + "{" + std::to_string(modified_) + "}";
}

// Resets first to shown and modified now, so absent groups keep those values. For "{1}{3600}["
// from 0, the flag "1" hides the object, the time group sets 3600, and 9 is returned. When no '{'
// comes before the next '[', start itself is returned.
std::size_t C_managed_object::decode(std::string_view text, std::size_t start) {
    unhide();
    touch();
    std::size_t position = start;
    const auto flag = attribute_text__extract_group(text, position, '{', '}', false, '[');
    if (!flag)
        return position;
    if (attribute_text__to_word(flag->text) != 0)
        hide();
    else
        unhide();
    position = flag->end;
    const auto time = attribute_text__extract_group(text, position, '{', '}', false, '[');
    if (!time)
        return position;
    modified_ = attribute_text__to_word(time->text);
    return time->end;
}

void C_managed_object::write_stream(std::ostream& stream) const {
    stream << "[HIDDEN]" << (hidden_ ? "1 // TRUE" : "0 // FALSE") << '\n';
    stream << "[MODIFIED]" << modified_ << " // " << attribute_text__date(modified_) << '\n';
}

void C_managed_object::read_stream(std::istream& stream) {
    attribute_stream__expect_tag(stream, "[HIDDEN]");
    // Sets the flag directly, without the can_hide/can_unhide checks and without touching the
    // time.
    hidden_ = attribute_text__to_word(attribute_stream__read_word(stream)) != 0;
    attribute_stream__skip_line(stream);
    attribute_stream__expect_tag(stream, "[MODIFIED]");
    modified_ = attribute_text__to_word(attribute_stream__read_word(stream));
    attribute_stream__skip_line(stream);
}

std::ostream& operator<<(std::ostream& stream, const C_managed_object& object) {
    object.write_stream(stream);
    return stream;
}

std::istream& operator>>(std::istream& stream, C_managed_object& object) {
    object.read_stream(stream);
    return stream;
}

void C_managed_object::write(file_stream& file) const {
    text_file__write_field(file, "[HIDDEN]", 30, 0, ' ', false);
    text_file__write_field(file, hidden_ ? "TRUE" : "FALSE", 40, 0, ' ', false);
    text_file__write_line_ends(file, 1);
    text_file__write_field(file, "[MODIFIED]", 30, 0, ' ', false);
    // The count is unsigned, so it is laid out as a right-aligned field rather than as a signed
    // integer field.
    text_file__write_field(file, std::to_string(modified_), 40, 1, ' ', false);
    text_file__write_text(file, " // " + attribute_text__date(modified_));
    text_file__write_line_ends(file, 1);
}

void C_managed_object::read(file_stream& file) {
    std::string hidden;
    // A missing [HIDDEN] key leaves the flag as it was; any text but "TRUE", as write produces,
    // unhides.
    if (text_file__read_key_text(file, "[HIDDEN]", hidden)) {
        if (hidden == "TRUE")
            hide();
        else
            unhide();
    }
    // Read after the flag, so a time found here replaces the one that hide or unhide just set.
    text_file__read_key_unsigned(file, "[MODIFIED]", modified_);
}
