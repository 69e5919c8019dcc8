/*
 * Collects cairo's encoded output in a string and writes that string to a file in a single
 * replacement.
 */
#include "tools/quaspect/cairo_output.h"

#include "toolbox/foundation/error.h"
#include "toolbox/foundation/safe_write.h"

cairo_status_t cairo_output__append(void* closure, const unsigned char* data, unsigned int length) {
    // The closure must be the std::string passed when the stream was created; each call appends
    // one chunk.
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

bool cairo_output__write(const std::string& path, const std::string& bytes, std::string& error) {
    try {
        // The target path is replaced only when both the write and the commit succeed.
        file_replacement out(path, "cairo_output__write");
        if (file__write_bytes(out.stream(), bytes) && out.commit())
            return true;
    } catch (const E_tanagrin_error&) {
    }
    error = "cannot write " + path;
    return false;
}
