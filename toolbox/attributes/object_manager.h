#pragma once

#include "toolbox/attributes/managed_object.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The abstract base of managers: the two default operations.
class C_manager {
public:
    virtual ~C_manager() = default;
    virtual bool is_default(const std::string& name) const = 0;
    virtual void set_default(const std::string& name) = 0;
};

// Managed objects in insertion order, found by name without regard to letter case (every asked
// name is converted to upper case; objects are filed under their name as it stands, so owners
// keep the names of objects meant to be found in upper case). One object may be the default;
// with a directory, the default's name is remembered in "default.txt" there.
//
// The manager does not own its objects: removing one neither deletes it nor clears its manager
// link. Owning subclasses (C_attribute_list) delete what they hold.
class C_object_manager : private C_manager {
public:
    C_object_manager() = default;
    // Creates the directory (with its missing parents) when it does not exist; raises
    // E_unable_to_create_directory with the directory text when that fails.
    explicit C_object_manager(std::string directory);
    C_object_manager(const C_object_manager&) = delete;
    C_object_manager& operator=(const C_object_manager&) = delete;
    // Releases the containers only; the objects still held forget this manager.
    ~C_object_manager() override;

    std::size_t count(bool include_hidden) const;
    // Whether an object of that name (hidden or not) is managed.
    bool contains(std::string_view name) const;
    bool contains(const C_managed_object& object) const { return contains(object.name()); }
    // Whether this very object is managed here (compared by address, not by name).
    bool holds(const C_managed_object& object) const;

    // The object of that name: E_object_not_managed when absent, E_object_is_hidden when hidden
    // and hidden objects are not wanted.
    C_managed_object& find(std::string_view name, bool include_hidden) const;
    // The first or last object, skipping hidden ones unless wanted; E_object_not_managed when
    // there is none.
    C_managed_object& first(bool include_hidden) const;
    C_managed_object& last(bool include_hidden) const;
    // The object after or before the named one; E_object_not_managed when the name is not
    // managed or the walk runs off either end.
    C_managed_object& next(std::string_view name, bool include_hidden) const;
    C_managed_object& next(const C_managed_object& object, bool include_hidden) const {
        return next(object.name(), include_hidden);
    }
    C_managed_object& previous(std::string_view name, bool include_hidden) const;
    C_managed_object& previous(const C_managed_object& object, bool include_hidden) const {
        return previous(object.name(), include_hidden);
    }
    bool is_first(std::string_view name, bool include_hidden) const;
    bool is_first(const C_managed_object& object, bool include_hidden) const {
        return is_first(object.name(), include_hidden);
    }
    bool is_last(std::string_view name, bool include_hidden) const;
    bool is_last(const C_managed_object& object, bool include_hidden) const {
        return is_last(object.name(), include_hidden);
    }

    bool has_default() const { return default_ != nullptr; }
    // The default while it is still managed, else the first object, hidden or not.
    C_managed_object& default_or_first() const;
    // True when there is a default whose name is exactly `name`.
    bool is_default(const std::string& name) const override;
    bool is_default(const C_managed_object& object) const { return is_default(object.name()); }
    // The empty text clears the default; a name that is not managed raises
    // E_object_not_managed and changes nothing. Every call saves "default.txt".
    void set_default(const std::string& name) override;
    void set_default(const C_managed_object* object);

    // Appends the object and links it to this manager; E_object_already_exists with its name
    // when that name is managed.
    virtual void add(C_managed_object& object);
    // Takes the object out (renumbering those after it), clearing the default first when asked
    // and the object is the default. An object that is not managed is ignored.
    virtual void remove(C_managed_object& object, bool clear_default);
    // Takes the object out for the caller, who may free it: a default that is this object is
    // cleared, so nothing keeps pointing at it.
    virtual void detach(C_managed_object& object);
    // Gives the object filed under `old_name` the upper-case `new_name` (touching it), keeping
    // its position. E_object_already_exists when `new_name` is managed; nothing changes when
    // `old_name` does not file this object.
    virtual void rename(C_managed_object& object, std::string_view old_name,
                        std::string_view new_name);
    // Removes every object and deletes it: only for a manager that was given heap objects to
    // keep (an owning subclass, or a caller that hands its objects over).
    void clear();

    const std::string& directory() const { return directory_; }
    void set_directory(std::string directory) { directory_ = std::move(directory); }
    // "default.txt" in the directory: see the source for the format.
    void load_default();
    void save_default() const;

    // Same objects position by position (hidden ones included), defaults of equal names or
    // none on either side, equal directories.
    bool operator==(const C_object_manager& other) const;

    // Diagnostic listings of the index in key order and of the objects in order.
    void dump_keys(std::ostream& stream) const;
    void dump_order(std::ostream& stream) const;

    // Stream form: each object's lines and an empty line, then "[DEFAULT]" and the name of
    // default_or_first ("NONE SET" when empty).
    void write_stream(std::ostream& stream) const;

protected:
    std::size_t size() const { return objects_.size(); }
    C_managed_object& at(std::size_t position) const { return *objects_[position]; }
    // The default object as stored, or null.
    C_managed_object* default_object() const { return default_; }
    // Forgets every object and the default without deleting anything; answers the objects.
    std::vector<C_managed_object*> release_all();

private:
    std::size_t position_of(std::string_view name) const;
    std::string default_path() const;

    std::vector<C_managed_object*> objects_;
    std::map<std::string, std::size_t, std::less<>> index_;
    C_managed_object* default_ = nullptr;
    std::string directory_;
};

std::ostream& operator<<(std::ostream& stream, const C_object_manager& manager);
