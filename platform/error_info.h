#pragma once

// Per-thread error information, as a failing method leaves it for its caller.

#include "platform/com_types.h"

QUASPECT_PLATFORM_API HRESULT CreateErrorInfo(ICreateErrorInfo** info);
// Replaces the calling thread's error information (null clears it).
QUASPECT_PLATFORM_API HRESULT SetErrorInfo(DWORD reserved, IErrorInfo* info);
// Hands the calling thread's error information to the caller and clears it; S_FALSE when there
// is none.
QUASPECT_PLATFORM_API HRESULT GetErrorInfo(DWORD reserved, IErrorInfo** info);

// The ProgID registered for a class (HKCR\CLSID\{clsid}\ProgID), allocated with the task
// allocator; REGDB_E_CLASSNOTREG when there is none.
QUASPECT_PLATFORM_API HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* prog_id);
