#pragma once

#include "component/image_support_interfaces.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
    // The same text without the "quaspect: " before it.
    static std::string failure_text(const std::string& what, HRESULT hr);

    // The pixels of a list of RGBA records as 8-bit RGBA, values above 255 clipped.
    static std::vector<std::uint8_t> rgba8(const __RGBA_coordinate* records, std::size_t count);
    // The same for a list the component handed out, which is then freed.
    static std::vector<std::uint8_t> take_rgba8(__RGBA_List* list);

private:
    IUnknown* object_ = nullptr;
};
