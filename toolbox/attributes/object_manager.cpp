/*
 * Keeps managed objects in a vector that fixes their order and a map from name to vector position
 * that finds them. Every method that changes the set updates both, so each map entry holds the
 * position of the object filed under that name. Lookups by a given name first pass it through
 * attribute_text__key, while add, remove and holds use the object's stored name as it stands.
 * Navigation finds a position through the map and then walks the vector, skipping hidden objects
 * unless asked not to. The default is a bare pointer, kept across runs by save_default and
 * load_default.
 */
#include "toolbox/attributes/object_manager.h"

#include "toolbox/attributes/attribute_text.h"
#include "toolbox/attributes/exceptions.h"
#include "toolbox/foundation/directory.h"
#include "toolbox/foundation/file.h"
#include "toolbox/foundation/path.h"
#include "toolbox/foundation/safe_write.h"
#include "toolbox/foundation/text_file.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

C_object_manager::C_object_manager(std::string directory) : directory_(std::move(directory)) {
    // The directory is checked (and created when missing) once, here; set_directory later stores a
    // new path without any check.
    if (!check_directory_exists(directory_, true, false))
        throw E_unable_to_create_directory(directory_);
}

C_object_manager::~C_object_manager() {
    // Objects that outlive their manager must not reach it through their link.
    for (C_managed_object* object : objects_)
        object->manager_ = nullptr;
}

// With hidden objects excluded the count is a walk over every object, not a stored number.
std::size_t C_object_manager::count(bool include_hidden) const {
    if (include_hidden)
        return objects_.size();
    return static_cast<std::size_t>(std::count_if(
        objects_.begin(), objects_.end(), [](const C_managed_object* o) { return !o->hidden_; }));
}

bool C_object_manager::contains(std::string_view name) const {
    // The asked name is converted before the search, so it matches only an object filed under the
    // converted form.
    return index_.find(attribute_text__key(name)) != index_.end();
}

bool C_object_manager::holds(const C_managed_object& object) const {
    // The object's own name is looked up unconverted, and the address comparison makes a different
    // object of the same name answer false.
    const auto entry = index_.find(object.name_);
    return entry != index_.end() && objects_[entry->second] == &object;
}

std::size_t C_object_manager::position_of(std::string_view name) const {
    const auto entry = index_.find(attribute_text__key(name));
    if (entry == index_.end())
        throw E_object_not_managed(std::string(name));
    return entry->second;
}

C_managed_object& C_object_manager::find(std::string_view name, bool include_hidden) const {
    C_managed_object& object = *objects_[position_of(name)];
    if (object.hidden_ && !include_hidden)
        throw E_object_is_hidden(std::string(name));
    return object;
}

C_managed_object& C_object_manager::first(bool include_hidden) const {
    for (C_managed_object* object : objects_) {
        if (include_hidden || !object->hidden_)
            return *object;
    }
    // Reached on an empty manager, or when every object is hidden and hidden ones are not wanted;
    // the exception carries no name.
    throw E_object_not_managed();
}

C_managed_object& C_object_manager::last(bool include_hidden) const {
    for (auto object = objects_.rbegin(); object != objects_.rend(); ++object) {
        if (include_hidden || !(*object)->hidden_)
            return **object;
    }
    throw E_object_not_managed();
}

C_managed_object& C_object_manager::next(std::string_view name, bool include_hidden) const {
    // position_of raises first when the name is absent; the walk starts one past the named object.
    for (std::size_t p = position_of(name) + 1; p < objects_.size(); ++p) {
        if (include_hidden || !objects_[p]->hidden_)
            return *objects_[p];
    }
    throw E_object_not_managed();
}

C_managed_object& C_object_manager::previous(std::string_view name, bool include_hidden) const {
    // `p-- > 0` tests before decrementing, so the first position looked at is the one before the
    // named object and the loop never runs past zero. Example: named object at 2 looks at 1, then
    // 0, then stops with p at 0.
    for (std::size_t p = position_of(name); p-- > 0;) {
        if (include_hidden || !objects_[p]->hidden_)
            return *objects_[p];
    }
    throw E_object_not_managed();
}

bool C_object_manager::is_first(std::string_view name, bool include_hidden) const {
    // The count check keeps first from raising on an empty manager; the name is then compared
    // exactly, without key conversion.
    if (count(include_hidden) == 0)
        return false;
    return first(include_hidden).name_ == name;
}

bool C_object_manager::is_last(std::string_view name, bool include_hidden) const {
    if (count(include_hidden) == 0)
        return false;
    return last(include_hidden).name_ == name;
}

C_managed_object& C_object_manager::default_or_first() const {
    // Compared by address: a detached default is not looked at.
    if (default_ != nullptr &&
        std::find(objects_.begin(), objects_.end(), default_) != objects_.end())
        return *default_;
    return first(true);
}

bool C_object_manager::is_default(const std::string& name) const {
    // Only the stored pointer's name is compared, even when that object is no longer managed.
    return default_ != nullptr && default_->name_ == name;
}

void C_object_manager::set_default(const std::string& name) {
    if (name.empty())
        default_ = nullptr;
    else
        default_ = &find(name, true);
    save_default();
}

void C_object_manager::set_default(const C_managed_object* object) {
    set_default(object == nullptr ? std::string() : object->name_);
}

void C_object_manager::add(C_managed_object& object) {
    // Duplicates are checked by the stored name, so names must be filed in the form lookups will
    // convert to.
    if (index_.find(object.name_) != index_.end())
        throw E_object_already_exists(object.name_);
    objects_.push_back(&object);
    try {
        index_.emplace(object.name_, objects_.size() - 1);
    } catch (...) {
        // Undoes the append when the index insert fails, keeping the vector and the map in step;
        // the manager link is set only after both succeed.
        objects_.pop_back();
        throw;
    }
    object.manager_ = this;
}

void C_object_manager::remove(C_managed_object& object, bool clear_default) {
    // Done before the membership test, so a default naming an unmanaged object is cleared too.
    if (clear_default && default_ == &object)
        default_ = nullptr;
    const auto entry = index_.find(object.name_);
    // Only the object filed under that name is taken out, never another one of the same name.
    if (entry == index_.end() || objects_[entry->second] != &object)
        return;
    const std::size_t position = entry->second;
    index_.erase(entry);
    objects_.erase(objects_.begin() + static_cast<std::ptrdiff_t>(position));
    // Every later object moved down one place, so its map entry is lowered to match. Example: A,
    // B, C at 0, 1, 2; removing B leaves C at 1 and its entry is set to 1.
    for (std::size_t q = position; q < objects_.size(); ++q)
        index_.find(objects_[q]->name_)->second = q;
}

void C_object_manager::detach(C_managed_object& object) {
    // The caller takes the object back and may free it: the default must not keep naming it.
    remove(object, true);
}

void C_object_manager::rename(C_managed_object& object, std::string_view old_name,
                              std::string_view new_name) {
    std::string new_key = attribute_text__key(new_name);
    // Checked before the old name is looked at, so renaming to a name already filed (its own
    // included) raises even when nothing would change.
    if (index_.find(new_key) != index_.end())
        throw E_object_already_exists(new_key);
    const auto entry = index_.find(attribute_text__key(old_name));
    if (entry == index_.end() || objects_[entry->second] != &object)
        return;
    const std::size_t position = entry->second;
    // The new entry points at the same vector slot; the vector itself is not touched.
    index_.emplace(new_key, position);
    index_.erase(entry);
    object.set_name(new_key, true);
}

std::vector<C_managed_object*> C_object_manager::release_all() {
    std::vector<C_managed_object*> released;
    // The swap leaves objects_ empty; the released objects keep their manager link.
    released.swap(objects_);
    index_.clear();
    default_ = nullptr;
    return released;
}

void C_object_manager::clear() {
    // Deleted through the base pointer, which the virtual destructor of C_managed_object allows.
    for (C_managed_object* object : release_all())
        delete object;
}

bool C_object_manager::operator==(const C_object_manager& other) const {
    if (objects_.size() != other.objects_.size())
        return false;
    for (std::size_t p = 0; p < objects_.size(); ++p) {
        // Objects are compared by value, position by position; the default is compared by name
        // further down.
        if (!(*objects_[p] == *other.objects_[p]))
            return false;
    }
    if (has_default() != other.has_default())
        return false;
    if (has_default() && default_->name_ != other.default_->name_)
        return false;
    return directory_ == other.directory_;
}

void C_object_manager::dump_keys(std::ostream& stream) const {
    // The map iterates in key order, not in object order.
    for (const auto& [key, position] : index_)
        stream << "key = " << key << ", index = " << position << '\n';
    stream << '\n';
}

void C_object_manager::dump_order(std::ostream& stream) const {
    for (std::size_t p = 0; p < objects_.size(); ++p)
        stream << "index = " << p << ", key = " << objects_[p]->name_ << '\n';
    stream << '\n';
}

void C_object_manager::write_stream(std::ostream& stream) const {
    for (const C_managed_object* object : objects_)
        stream << *object << '\n';
    // With objects but no default, default_or_first gives the first object's name here.
    stream << "[DEFAULT]" << (objects_.empty() ? std::string("NONE SET") : default_or_first().name_)
           << '\n';
}

std::ostream& operator<<(std::ostream& stream, const C_object_manager& manager) {
    manager.write_stream(stream);
    return stream;
}

std::string C_object_manager::default_path() const {
    return path__join(directory_, "default.txt");
}

void C_object_manager::save_default() const {
    if (directory_.empty())
        return;
    const std::string path = default_path();
    // An empty directory or a path that cannot be written skips saving without any report.
    if (!file__is_writable(path))
        return;
    // Written to a temporary file beside the old one and moved over it, so a failed write keeps
    // the old default.
    file_replacement file(path);
    text_file__write_field(file.stream(), "[DEFAULT]", 20, 0, ' ', false);
    // When the default no longer belongs to this manager, default_or_first makes the first
    // object's name be saved instead.
    if (default_ == nullptr || objects_.empty())
        text_file__write_field(file.stream(), "NONE SET", 40, 0, ' ', true);
    else
        text_file__write_field(file.stream(), default_or_first().name_, 40, 0, ' ', true);
    if (text_file__write_line(file.stream(), ""))
        file.commit();
}

void C_object_manager::load_default() {
    std::string name;
    const std::string path = default_path();
    if (!directory_.empty() && file__exists(path)) {
        file_stream file = file__open(path);
        text_file__read_key_text(file, "[DEFAULT]", name);
    }
    // A missing file, an empty directory or a name that is not managed clears the default; a
    // managed name goes through set_default, which saves the file back.
    if (!name.empty() && contains(name))
        set_default(name);
    else
        default_ = nullptr;
}
