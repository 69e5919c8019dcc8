#include "tools/quaspect/png_file.h"

#include "platform/replace_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), length);
}

void no_flush(png_structp) {}

// libpng reports failures by long jump; the encoding lives in its own function so that no C++
// object with a destructor is skipped by the jump.
bool encode_png(std::string* bytes, std::uint32_t width, std::uint32_t height,
                const std::uint8_t* rgba, int compression_level) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, bytes, append_bytes, no_flush);
    png_set_compression_level(png, compression_level);
    // At the fastest levels the "up" filter alone costs little and still shrinks shaded images;
    // libpng's adaptive filtering costs more than it saves there.
    if (compression_level <= 1)
        png_set_filter(png, 0, PNG_FILTER_UP);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::uint32_t row = 0; row < height; ++row)
        png_write_row(png, rgba + static_cast<std::size_t>(row) * width * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool png_file__encode_rgba(std::uint32_t width, std::uint32_t height,
                           const std::vector<std::uint8_t>& rgba, int compression_level,
                           std::string& bytes) {
    bytes.clear();
    if (width == 0 || height == 0 || rgba.size() != std::size_t{width} * height * 4)
        return false;
    return encode_png(&bytes, width, height, rgba.data(), compression_level);
}

bool png_file__write_rgba(const std::string& path, std::uint32_t width, std::uint32_t height,
                          const std::vector<std::uint8_t>& rgba, std::string& error) {
    if (width == 0 || height == 0 || rgba.size() != std::size_t{width} * height * 4) {
        error = "no pixels to write";
        return false;
    }
    if (!replace_file__replaceable(path)) {
        error = path + ": exists and is not a regular file; it is not replaced";
        return false;
    }
    std::string temporary;
    const int fd = replace_file__create_temporary(path, temporary);
    if (fd < 0) {
        error = path + ": cannot create a file in its folder (" + std::strerror(errno) + ")";
        return false;
    }
    // The stream writes through its own descriptor; the platform syncs and renames `fd`.
    const int copy = ::dup(fd);
    std::FILE* file = copy >= 0 ? ::fdopen(copy, "wb") : nullptr;
    if (!file && copy >= 0)
        ::close(copy);
    // Encoding takes most of a rendering's time: the fastest level makes the sample's rendering
    // about 40 % larger than libpng's defaults, and a palette of 40 renderings two and a half
    // times faster.
    std::string bytes;
    const bool written = file && png_file__encode_rgba(width, height, rgba, 1, bytes) &&
                         std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    errno = 0;
    const bool flushed = file && std::fclose(file) == 0;
    const int write_errno = errno;
    if (!written || !flushed) {
        replace_file__commit(-1, temporary, path);
        ::close(fd);
        error = path + ": cannot be written" +
                (write_errno ? std::string(" (") + std::strerror(write_errno) + ")" : "");
        return false;
    }
    if (!replace_file__commit(fd, temporary, path)) {
        error = path + ": cannot be replaced";
        return false;
    }
    return true;
}
