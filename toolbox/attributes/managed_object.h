#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

class C_object_manager;
class file_stream;

// The base of anything a C_object_manager can hold: a name (its key in the manager), a hidden
// flag, a link to the manager and a modification time.
class C_managed_object {
public:
    C_managed_object();
    // Copies all four fields, the manager link included.
    C_managed_object(const C_managed_object&) = default;
    C_managed_object& operator=(const C_managed_object&) = default;
    virtual ~C_managed_object() = default;

    // Derived classes refuse hiding or showing by answering false.
    virtual bool can_hide() const { return true; }
    virtual bool can_unhide() const { return true; }
    // Hide a visible object (show a hidden one) and touch it; raises E_attribute_is_locked
    // ("hidden") when refused. Hiding a hidden object changes nothing.
    virtual void hide();
    virtual void unhide();
    // Does nothing here; an owning derived class removes and deletes the object.
    virtual void destroy() {}
    virtual void touch();
    // Keyed form: the "[HIDDEN]" and "[MODIFIED]" lines.
    virtual void write(file_stream& file) const;
    virtual void read(file_stream& file);

    const std::string& name() const { return name_; }
    // Stores a different name unchanged (the manager's index is not told: owners keep the two
    // in step); `touch_it` touches the object as well.
    void set_name(std::string_view name, bool touch_it);

    bool is_hidden() const { return hidden_; }
    std::uint32_t modified() const { return modified_; }
    void set_modified(std::uint32_t seconds) { modified_ = seconds; }

    // The manager that added the object (still named after the object is removed), or null.
    C_object_manager* manager() const { return manager_; }

    // Forward to the manager's set_default / is_default with the object's name; without a
    // manager they raise E_object_not_managed with the name.
    void make_default();
    bool is_default() const;

    // Names (exactly), hidden flags and modification times equal.
    bool operator==(const C_managed_object& other) const;

    // Compact form: "{1}" or "{0}" for the hidden flag, then "{seconds}".
    std::string encode() const;
    // Makes the object visible and modified now, then reads the hidden flag and the modification
    // time from the "{" groups found from `start` (stopping at a "[" that would begin the next
    // attribute). Answers the position after the last group read.
    std::size_t decode(std::string_view text, std::size_t start);

    // Stream form: "[HIDDEN]" and "[MODIFIED]" lines. Reading stores the flag directly and raises
    // E_unexpected_end_of_file at any other tag.
    void write_stream(std::ostream& stream) const;
    void read_stream(std::istream& stream);

private:
    friend class C_object_manager;

    std::string name_;
    bool hidden_ = false;
    C_object_manager* manager_ = nullptr;
    std::uint32_t modified_;
};

std::ostream& operator<<(std::ostream& stream, const C_managed_object& object);
std::istream& operator>>(std::istream& stream, C_managed_object& object);
