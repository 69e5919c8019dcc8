#pragma once

#include "component/image_support_interfaces.h"

#include <string>

// One image-support object for a command, created through the registry as any application
// would create it. Failures are told on standard error with the component's own description.
class component_session {
public:
    component_session();
    ~component_session();
    component_session(const component_session&) = delete;
    component_session& operator=(const component_session&) = delete;

    // The object's interface, or null (after telling why) when the object could not be made.
    template <class Interface> Interface* get(REFIID iid) {
        void* result = nullptr;
        if (!object_ || FAILED(object_->QueryInterface(iid, &result)))
            return nullptr;
        // The session's own reference keeps the object alive.
        static_cast<IUnknown*>(result)->Release();
        return static_cast<Interface*>(result);
    }

    // Tells on standard error that `what` failed, with the error information the component left;
    // answers the tool's exit status.
    static int report_failure(const std::string& what, HRESULT hr);

private:
    IUnknown* object_ = nullptr;
};
