#pragma once

#include "platform/com_types.h"

#include <string>
#include <string_view>

// BSTR: UTF-16 text preceded by its 32-bit length in bytes and followed by a zero character.
// The platform's 8-bit ("ANSI") text is UTF-8.

QUASPECT_PLATFORM_API BSTR SysAllocString(const OLECHAR* text);
QUASPECT_PLATFORM_API BSTR SysAllocStringLen(const OLECHAR* text, ULONG length);
QUASPECT_PLATFORM_API void SysFreeString(BSTR text);
QUASPECT_PLATFORM_API ULONG SysStringLen(BSTR text);
QUASPECT_PLATFORM_API ULONG SysStringByteLen(BSTR text);

// UTF-8 <-> UTF-16. Each byte of the 8-bit text that starts no valid sequence becomes a lone
// surrogate U+DC80 .. U+DCFF (0x80 .. 0xFF), which turns back into that byte, so any byte string
// survives the round trip; other lone surrogates of UTF-16 text become U+FFFD.
QUASPECT_PLATFORM_API std::u16string utf8_to_utf16(std::string_view text);
QUASPECT_PLATFORM_API std::string utf16_to_utf8(std::u16string_view text);

// A new BSTR holding the UTF-8 text (null only when memory runs out).
QUASPECT_PLATFORM_API BSTR bstr_from_utf8(std::string_view text);
// The BSTR's text as UTF-8; a null BSTR reads as empty.
QUASPECT_PLATFORM_API std::string bstr_to_utf8(BSTR text);

// Owns a BSTR and frees it on scope exit.
class bstr_holder {
public:
    bstr_holder() = default;
    explicit bstr_holder(BSTR text) : text_(text) {}
    bstr_holder(const bstr_holder&) = delete;
    bstr_holder& operator=(const bstr_holder&) = delete;
    ~bstr_holder() { SysFreeString(text_); }
    BSTR* out() {
        SysFreeString(text_);
        text_ = nullptr;
        return &text_;
    }
    BSTR get() const { return text_; }
    std::string utf8() const { return bstr_to_utf8(text_); }

private:
    BSTR text_ = nullptr;
};
