#pragma once

// What the tool's cairo drawings share: owning pointers for cairo's surfaces and contexts, a
// stream sink that collects the encoded bytes, and the safe write of those bytes.

#include <cairo.h>

#include <memory>
#include <string>

struct cairo_surface_deleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct cairo_context_deleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using cairo_surface_ptr = std::unique_ptr<cairo_surface_t, cairo_surface_deleter>;
using cairo_context_ptr = std::unique_ptr<cairo_t, cairo_context_deleter>;

// A cairo write function that appends to the std::string given as closure.
cairo_status_t cairo_output__append(void* closure, const unsigned char* data, unsigned int length);

// Writes the bytes to `path`, which is replaced only once they are all written. False with the
// reason in `error`.
bool cairo_output__write(const std::string& path, const std::string& bytes, std::string& error);
