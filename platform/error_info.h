#pragma once

// Per-thread error information, as a failing method leaves it for its caller.

#include "platform/com_types.h"

QUASPECT_PLATFORM_API HRESULT CreateErrorInfo(ICreateErrorInfo** info);
// Replaces the calling thread's error information (null clears it).
QUASPECT_PLATFORM_API HRESULT SetErrorInfo(DWORD reserved, IErrorInfo* info);
// Hands the calling thread's error information to the caller and clears it; S_FALSE when there
// is none.
QUASPECT_PLATFORM_API HRESULT GetErrorInfo(DWORD reserved, IErrorInfo** info);

// The cause behind a failure, in the failing module's own words (for example a library error
// with the function that raised it), kept beside the description that the interface contract
// fixes. Only error objects made by CreateErrorInfo carry one: E_INVALIDARG for others; an empty
// text when there is none.
QUASPECT_PLATFORM_API HRESULT SetErrorInfoCause(ICreateErrorInfo* info, std::string_view cause);
QUASPECT_PLATFORM_API std::string GetErrorInfoCause(IErrorInfo* info);

// The ProgID registered for a class (HKCR\CLSID\{clsid}\ProgID), allocated with the task
// allocator; REGDB_E_CLASSNOTREG when there is none.
QUASPECT_PLATFORM_API HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* prog_id);
