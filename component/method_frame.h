#pragma once

// What every interface method shares: out-pointer checks, the process-wide lock, the lazy
// initialisation, and the translation of any failure into DISP_E_EXCEPTION with error
// information for the caller.

#include "platform/com_types.h"
#include "toolbox/foundation/error.h"

#include <mutex>
#include <new>
#include <string_view>

// Interface methods run one at a time in the process: the library's state is process-wide.
std::recursive_mutex& component__method_lock();

// Leaves error information (description, interface identifier, the class's ProgID as source,
// and the cause when one is known) for the calling thread and answers DISP_E_EXCEPTION.
HRESULT component__report_error(std::string_view description, REFIID interface_id,
                                std::string_view cause = {});

// Sets every given out-pointer's target to its zero value; answers false when any is null.
template <class... Out> bool component__zero_outputs(Out*... out) {
    ((out ? (void)(*out = Out{}) : (void)0), ...);
    return ((out != nullptr) && ...);
}

// Runs a method's work under the lock. `initialise` runs first (the lazy initialisation, or
// nothing); any exception from it or from `work` calls `on_failure` (which zeroes the retval)
// and is reported against `interface_id`.
template <class Initialise, class Work, class OnFailure>
HRESULT component__run_method(REFIID interface_id, Initialise&& initialise, Work&& work,
                              OnFailure&& on_failure) {
    std::lock_guard lock(component__method_lock());
    try {
        initialise();
        return work();
    } catch (const E_tanagrin_error& error) {
        // The description stays the contract's; the library's own words travel as the cause.
        on_failure();
        return component__report_error("Unknown C Exception", interface_id,
                                       "[" + error.function() + "] " + error.message());
    } catch (const std::bad_alloc&) {
        on_failure();
        return component__report_error("Unknown C Exception", interface_id, "out of memory");
    } catch (...) {
        on_failure();
        return component__report_error("Unknown C Exception", interface_id);
    }
}
