/*
 * Implements the BSTR allocation functions over malloc, and the UTF-8 and UTF-16 conversions they
 * are filled from. Each BSTR is one heap block holding a 32-bit byte count, the characters and a
 * zero character; callers hold a pointer to the characters, and SysFreeString and SysStringByteLen
 * step back four bytes to reach the block start and the count. bstr_from_utf8 and bstr_to_utf8
 * join the two layers.
 */
#include "platform/bstr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Lone surrogates that are not escapes have no UTF-8 form, so utf16_to_utf8 writes this character
// in their place.
constexpr char32_t replacement = 0xFFFD;

// A byte that starts no valid UTF-8 sequence travels as a lone low surrogate U+DC80 .. U+DCFF
// and turns back into the same byte, so that names in any encoding survive the round trip.
constexpr char16_t escape_base = 0xDC00, escape_first = 0xDC80, escape_last = 0xDCFF;

// Byte 0x80 becomes 0xDC80 and 0xFF becomes 0xDCFF; ASCII bytes always decode, so only bytes from
// 0x80 up ever reach this.
char16_t escaped(unsigned char byte) {
    return static_cast<char16_t>(escape_base + byte);
}

// Callers pass only scalar values up to 0x10FFFF. Example: U+00E9 gives 0xC0|(0xE9>>6) = 0xC3,
// then 0x80|(0xE9&0x3F) = 0xA9.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Example: U+1F600 minus 0x10000 is 0xF600; 0xD800+(0xF600>>10) = 0xD83D and 0xDC00+(0xF600&0x3FF)
// = 0xDE00.
void append_utf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

} // namespace

BSTR SysAllocStringLen(const OLECHAR* text, ULONG length) {
    const std::size_t bytes = static_cast<std::size_t>(length) * sizeof(OLECHAR);
    // The byte count must fit the 32-bit prefix with room to spare, so oversized lengths fail with
    // null rather than storing a truncated count.
    if (bytes > std::numeric_limits<std::uint32_t>::max() - 8)
        return nullptr;
    // One block holds the 4-byte prefix, the characters and a terminating zero character.
    auto* block =
        static_cast<unsigned char*>(std::malloc(sizeof(std::uint32_t) + bytes + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    const auto byte_length = static_cast<std::uint32_t>(bytes);
    std::memcpy(block, &byte_length, sizeof byte_length);
    auto* chars = reinterpret_cast<OLECHAR*>(block + sizeof(std::uint32_t));
    // A null source gives a zero-filled string of the requested length.
    if (text)
        std::memcpy(chars, text, bytes);
    else
        std::memset(chars, 0, bytes);
    // The terminator is written even after a copy, so the source need not be zero-terminated.
    chars[length] = 0;
    // The pointer sits four bytes into the block, so only SysFreeString can release it.
    return chars;
}

BSTR SysAllocString(const OLECHAR* text) {
    if (!text)
        return nullptr;
    // Counting stops at the first zero, so text with embedded zeros must go through
    // SysAllocStringLen.
    ULONG length = 0;
    while (text[length])
        ++length;
    return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text) {
    if (text)
        std::free(reinterpret_cast<unsigned char*>(text) - sizeof(std::uint32_t));
}

ULONG SysStringByteLen(BSTR text) {
    if (!text)
        return 0;
    std::uint32_t bytes;
    // memcpy reads the prefix without assuming it is aligned for a uint32 access.
    std::memcpy(&bytes, reinterpret_cast<unsigned char*>(text) - sizeof(std::uint32_t),
                sizeof bytes);
    return bytes;
}

ULONG SysStringLen(BSTR text) {
    return SysStringByteLen(text) / sizeof(OLECHAR);
}

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    // Each byte yields at most one UTF-16 unit: a four-byte sequence gives two units.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra;
        char32_t c;
        // The lead byte fixes how many continuation bytes follow and keeps its own payload bits.
        if (lead < 0x80) {
            extra = 0;
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            c = lead & 0x07;
        } else {
            // Continuation bytes 0x80..0xBF and bytes 0xF8..0xFF start no sequence and are escaped
            // one at a time.
            out.push_back(escaped(lead));
            ++i;
            continue;
        }
        // A sequence cut off at the end escapes only its lead; the bytes after it are escaped on
        // later passes.
        if (i + static_cast<std::size_t>(extra) >= text.size()) {
            out.push_back(escaped(lead));
            ++i;
            continue;
        }
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            c = (c << 6) | (next & 0x3F);
        }
        // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80, so C0 is escaped and
        // 80 is then escaped on its own. Encoded surrogates such as ED A0 80 are rejected too, so
        // surrogates appear in the output only as escapes or as halves of pairs.
        static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (!valid || c < minimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(escaped(lead));
            ++i;
            continue;
        }
        append_utf16(out, c);
        // Only a decoded sequence consumes all its bytes; each failure consumes one byte, so the
        // bytes after it are examined again.
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // Example: D83D followed by DE00 gives 0x10000 + (0x3D<<10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                 (static_cast<char32_t>(text[i + 1]) - 0xDC00));
            ++i;
        } else if (unit >= escape_first && unit <= escape_last) {
            out.push_back(static_cast<char>(unit - escape_base));
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            append_utf8(out, replacement);
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

BSTR bstr_from_utf8(std::string_view text) {
    const std::u16string wide = utf8_to_utf16(text);
    return SysAllocStringLen(wide.data(), static_cast<ULONG>(wide.size()));
}

std::string bstr_to_utf8(BSTR text) {
    if (!text)
        return {};
    // The length comes from the prefix, not from the terminator, so embedded zeros are kept.
    return utf16_to_utf8(std::u16string_view(text, SysStringLen(text)));
}
