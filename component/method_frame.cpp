/*
 * Holds the one process-wide method lock and builds the error information that a failed interface
 * method leaves for its caller.
 */
#include "component/method_frame.h"

#include "component/image_support_interfaces.h"
#include "platform/bstr.h"
#include "platform/error_info.h"
#include "platform/task_memory.h"

#include <string>

// Created on first use. The mutex is recursive, so a method holding it can call another interface
// method on the same thread without deadlock.
std::recursive_mutex& component__method_lock() {
    static std::recursive_mutex lock;
    return lock;
}

HRESULT component__report_error(std::string_view description, REFIID interface_id,
                                std::string_view cause) {
    std::u16string wide_description = utf8_to_utf16(description);
    ICreateErrorInfo* create = nullptr;
    // Without an error object nothing is left for the caller, but the answer stays
    // DISP_E_EXCEPTION.
    if (FAILED(CreateErrorInfo(&create)))
        return DISP_E_EXCEPTION;
    create->SetGUID(interface_id);
    LPOLESTR prog_id = nullptr;
    if (SUCCEEDED(ProgIDFromCLSID(CLSID_QUASPECT_image_support, &prog_id))) {
        create->SetSource(prog_id);
        CoTaskMemFree(prog_id);
    }
    create->SetDescription(wide_description.data());
    if (!cause.empty())
        SetErrorInfoCause(create, cause);
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
        SetErrorInfo(0, info);
        info->Release();
    }
    create->Release();
    return DISP_E_EXCEPTION;
}
