/*
 * Wraps one operation in COM initialisation and the library's start and stop. Each exception it
 * catches becomes one line on standard error and exit status 1. The handlers do not return, so
 * library__stop and the COM teardown run on every path, in that order.
 */
#include "tools/quaspect/library_session.h"

#include "platform/com_runtime.h"
#include "toolbox/foundation/error.h"
#include "toolbox/library/library.h"

#include <cstdio>
#include <exception>
#include <new>

int tool__with_library(const std::string& what, const std::function<int()>& operation) {
    CoInitialize(nullptr);
    // status stays 1 when library__start or the operation throws.
    int status = 1;
    try {
        library__start();
        status = operation();
    } catch (const E_tanagrin_error& error) {
        std::fprintf(stderr, "quaspect: %s: [%s] %s\n", what.c_str(), error.function().c_str(),
                     error.message().c_str());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "quaspect: %s: out of memory\n", what.c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quaspect: %s: %s\n", what.c_str(), error.what());
    }
    library__stop();
    CoFreeUnusedLibraries();
    CoUninitialize();
    return status;
}
