#pragma once

#include "platform/com_types.h"

#include <string>

// Registers every module of this build in the registry of the current QUASPECT_HOME and points
// CommonDir at the build's resource directory. Answers the first failing result.
HRESULT tool__register_modules();

// The resource directory registered as CommonDir: the installed one beside an installed tool,
// else the build's.
std::string tool__resource_directory();

// The folder of the workbench's page: the installed one beside an installed tool, else the
// source tree's.
std::string tool__workbench_page_directory();

// Removes what tool__register_modules added, modules in reverse order.
HRESULT tool__unregister_modules();

// Registers the modules unless this very set of modules is registered already, so that a new
// user needs no manual step.
HRESULT tool__ensure_registered();

// A failed result as text: "0x8007000E", preceded by what the code means and what to do for the
// platform's codes ("class not registered: run `quaspect register`, 0x80040154").
std::string tool__result_text(HRESULT hr);
