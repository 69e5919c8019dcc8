#pragma once

#include "toolbox/foundation/error.h"

#include <string>
#include <utility>

// Exceptions of the attribute lists and the object manager. Those that concern a name carry it
// (the asked name, the clashing key, the directory); the others carry nothing.
class E_text_exception : public E_tanagrin_exception {
public:
    explicit E_text_exception(std::string text) : text_(std::move(text)) {}
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// A stream-form reader met another tag than the one it expected (or the end of the input).
class E_unexpected_end_of_file : public E_tanagrin_exception {};

// A typed read of a value of another kind.
class E_attribute_type_mismatch : public E_tanagrin_exception {};

// An object or attribute whose key the manager already holds.
class E_object_already_exists : public E_text_exception {
public:
    explicit E_object_already_exists(std::string key = "<Unknown>")
        : E_text_exception(std::move(key)) {}
};

// A lookup found nothing, or a free object was asked about its default.
class E_object_not_managed : public E_text_exception {
public:
    explicit E_object_not_managed(std::string name = "<Unknown>")
        : E_text_exception(std::move(name)) {}
};

// The manager's directory could not be created.
class E_unable_to_create_directory : public E_text_exception {
public:
    explicit E_unable_to_create_directory(std::string directory)
        : E_text_exception(std::move(directory)) {}
};

// A hidden object asked for without including hidden ones.
class E_object_is_hidden : public E_text_exception {
public:
    explicit E_object_is_hidden(std::string name) : E_text_exception(std::move(name)) {}
};

// The object refused to be hidden or shown.
class E_attribute_is_locked : public E_text_exception {
public:
    explicit E_attribute_is_locked(std::string what = "hidden")
        : E_text_exception(std::move(what)) {}
};
