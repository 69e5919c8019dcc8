#pragma once

// The locations service: the directories where a product keeps its application, user and shared
// data.

#include "platform/com_types.h"

inline constexpr CLSID CLSID_Corvantix_CommonLocations =
    make_guid("{0F2CB0AD-5226-4D09-A0D6-F003D4DF97D0}");
inline constexpr IID IID_ICommonLocations = make_guid("{C788ACEA-072C-466D-95AD-7B9BC5C26BC4}");
inline constexpr IID IID_ICommonLocations2 = make_guid("{EA9B0E03-BF1C-47E0-A887-A17550567EA2}");

// Each query takes a product name and answers a directory path ending in the separator (the
// caller frees it); a failed result leaves the path null.
struct ICommonLocations : IUnknown {
    virtual HRESULT ApplicationDirectory(BSTR product, BSTR* directory) = 0;
    virtual HRESULT CommonDirectory(BSTR product, BSTR* directory) = 0;
    virtual HRESULT UserDirectory(BSTR product, BSTR* directory) = 0;
    virtual HRESULT SharedDirectory(BSTR product, BSTR* directory) = 0;
};

// The current interface: the same queries at the same slots.
struct ICommonLocations2 : ICommonLocations {};
