/*
 * Defines the scalar types, result codes, GUID, a compile-time GUID parser and the base interfaces
 * that the platform layer and every module share. HRESULT is signed, so codes with the high bit
 * set are negative; SUCCEEDED and FAILED test only the sign. Interfaces compare GUIDs field by
 * field through the defaulted equality. make_guid splits the text into fields at compile time, and
 * guid_parse does the same at run time.
 */
#pragma once

// The binary shapes of the component object model on this platform: result codes, identifiers
// and the base interfaces. Interfaces are structs of pure virtual methods without data or
// virtual destructor, so their tables have the component-object layout.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Marks the few functions a module exports; everything else is hidden.
#define QUASPECT_EXPORT extern "C" __attribute__((visibility("default")))
// Functions of the platform layer itself, shared by every module of the process.
#define QUASPECT_PLATFORM_API __attribute__((visibility("default")))

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using BYTE = std::uint8_t;
using BOOL = std::int32_t;
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using BSTR = OLECHAR*;

// The conversion wraps the value: 0x80004005 becomes 2147500037 - 4294967296 = -2147467259.
constexpr HRESULT hresult(std::uint32_t code) {
    return static_cast<HRESULT>(code);
}

constexpr HRESULT S_OK = 0;
// S_FALSE is positive, so SUCCEEDED holds for it; a caller that must tell it apart compares with
// S_OK.
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = hresult(0x80004001);
constexpr HRESULT E_NOINTERFACE = hresult(0x80004002);
constexpr HRESULT E_POINTER = hresult(0x80004003);
constexpr HRESULT E_ABORT = hresult(0x80004004);
constexpr HRESULT E_FAIL = hresult(0x80004005);
constexpr HRESULT E_UNEXPECTED = hresult(0x8000FFFF);
constexpr HRESULT E_ACCESSDENIED = hresult(0x80070005);
constexpr HRESULT E_OUTOFMEMORY = hresult(0x8007000E);
constexpr HRESULT E_INVALIDARG = hresult(0x80070057);
constexpr HRESULT DISP_E_EXCEPTION = hresult(0x80020009);
constexpr HRESULT CLASS_E_NOAGGREGATION = hresult(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hresult(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = hresult(0x80040154);
constexpr HRESULT REGDB_E_READREGDB = hresult(0x80040150);
constexpr HRESULT REGDB_E_WRITEREGDB = hresult(0x80040151);
constexpr HRESULT REGDB_E_IIDNOTREG = hresult(0x80040155);
constexpr HRESULT CO_E_NOTINITIALIZED = hresult(0x800401F0);
constexpr HRESULT CO_E_DLLNOTFOUND = hresult(0x800401F8);
constexpr HRESULT CO_E_ERRORINDLL = hresult(0x800401F9);
constexpr HRESULT TYPE_E_REGISTRYACCESS = hresult(0x8002801C);

constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

// The fields take 4+2+2+8 bytes with no padding, and the assertion below keeps that layout fixed
// for values passed between modules.
struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];

    // Equality compares every field, and QueryInterface implementations depend on it.
    friend bool operator==(const GUID&, const GUID&) = default;
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hex digits of either case).
QUASPECT_PLATFORM_API std::optional<GUID> guid_parse(std::string_view text);

// Formats as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with upper-case digits.
QUASPECT_PLATFORM_API std::string guid_format(const GUID& guid);

// A GUID from its text at compile time; a malformed literal fails to compile.
consteval GUID make_guid(const char (&text)[39]) {
    // A throw during constant evaluation stops compilation, so any character that is not a hex
    // digit is rejected here.
    auto hex = [](char c) -> std::uint32_t {
        if (c >= '0' && c <= '9')
            return static_cast<std::uint32_t>(c - '0');
        if (c >= 'a' && c <= 'f')
            return static_cast<std::uint32_t>(c - 'a' + 10);
        if (c >= 'A' && c <= 'F')
            return static_cast<std::uint32_t>(c - 'A' + 10);
        throw "invalid hexadecimal digit in GUID literal";
    };
    // Reads a number of hex digits from a start index, for example "1A" gives 1*16+10 = 26.
    auto field = [&](int start, int digits) {
        std::uint32_t value = 0;
        for (int i = 0; i < digits; ++i)
            value = value * 16 + hex(text[start + i]);
        return value;
    };
    // The parameter type fixes 38 characters plus a terminator, so only the brace and dash
    // positions need checking.
    if (text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-' ||
        text[37] != '}')
        throw "malformed GUID literal";
    GUID g{};
    g.Data1 = field(1, 8);
    g.Data2 = static_cast<std::uint16_t>(field(10, 4));
    g.Data3 = static_cast<std::uint16_t>(field(15, 4));
    // The fourth group, at positions 20..23, fills the first two bytes of Data4, and the last
    // group gives six more bytes: for i=5, 25+2*5 = 35.
    g.Data4[0] = static_cast<std::uint8_t>(field(20, 2));
    g.Data4[1] = static_cast<std::uint8_t>(field(22, 2));
    for (int i = 0; i < 6; ++i)
        g.Data4[2 + i] = static_cast<std::uint8_t>(field(25 + 2 * i, 2));
    return g;
}

// There is no virtual destructor, so objects end through Release, never through delete on an
// interface pointer.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};

struct IClassFactory : IUnknown {
    // A non-null outer asks the new object to join an aggregate.
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;
};

struct ISupportErrorInfo : IUnknown {
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;
};

struct IErrorInfo : IUnknown {
    virtual HRESULT GetGUID(GUID* guid) = 0;
    virtual HRESULT GetSource(BSTR* source) = 0;
    virtual HRESULT GetDescription(BSTR* description) = 0;
    virtual HRESULT GetHelpFile(BSTR* help_file) = 0;
    virtual HRESULT GetHelpContext(DWORD* help_context) = 0;
};

struct ICreateErrorInfo : IUnknown {
    virtual HRESULT SetGUID(REFIID guid) = 0;
    virtual HRESULT SetSource(LPOLESTR source) = 0;
    virtual HRESULT SetDescription(LPOLESTR description) = 0;
    virtual HRESULT SetHelpFile(LPOLESTR help_file) = 0;
    virtual HRESULT SetHelpContext(DWORD help_context) = 0;
};

// Inline constexpr gives every module the same values without a definition in any source file.
inline constexpr IID IID_IUnknown = make_guid("{00000000-0000-0000-C000-000000000046}");
inline constexpr IID IID_IClassFactory = make_guid("{00000001-0000-0000-C000-000000000046}");
inline constexpr IID IID_ISupportErrorInfo = make_guid("{DF0B3D60-548F-101B-8E65-08002B2BD119}");
inline constexpr IID IID_IErrorInfo = make_guid("{1CF2B120-547D-101B-8E65-08002B2BD119}");
inline constexpr IID IID_ICreateErrorInfo = make_guid("{22F03340-547D-101B-8E65-08002B2BD119}");
