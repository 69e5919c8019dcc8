#pragma once

#include "platform/com_types.h"

inline constexpr CLSID CLSID_test_counter = make_guid("{5E1D2C3B-4A59-4B6C-8D7E-9F0A1B2C3D4E}");
inline constexpr IID IID_ITestCounter = make_guid("{6F2E3D4C-5B6A-4C7D-9E8F-0A1B2C3D4E5F}");

// Counts the objects of its class alive in the module.
struct ITestCounter : IUnknown {
    virtual HRESULT LiveObjects(long* count) = 0;
};
