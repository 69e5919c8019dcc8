#pragma once

// Big-endian byte strings for hand-made colour-set and base-colour files.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quaspect_test {

class bytes {
public:
    bytes& u8(std::uint8_t v) {
        data_ += static_cast<char>(v);
        return *this;
    }
    bytes& u32(std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            data_ += static_cast<char>((v >> shift) & 0xFF);
        return *this;
    }
    bytes& f32(float v) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return u32(bits);
    }
    // A count of length + 1, the text and a zero byte; 0 alone for an empty text.
    bytes& text(std::string_view t) {
        if (t.empty())
            return u32(0);
        u32(static_cast<std::uint32_t>(t.size() + 1));
        data_ += t;
        data_ += '\0';
        return *this;
    }
    // A CIE Lab record (kind 5) under illuminant 1 and observer 1 with its name: the older form
    // (kind first, no details) or the current one (marker 5001, kind, payload, empty details).
    bytes& Lab(float L, float a, float b, std::string_view name, bool older_form) {
        if (!older_form)
            u32(5001);
        u32(5).f32(L).f32(a).f32(b).u32(1).u32(1);
        if (!older_form)
            text("");
        return text(name);
    }
    const std::string& str() const { return data_; }

private:
    std::string data_;
};

} // namespace quaspect_test
