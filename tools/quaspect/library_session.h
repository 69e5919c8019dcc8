#pragma once

#include <functional>
#include <string>

// Runs a library operation with the colour library started in this process (the toolbox linked
// into the tool, not the component's copy) and stopped afterwards. A library error is told on
// standard error as "quaspect: <what>: [function] message"; answers the tool's exit status.
int tool__with_library(const std::string& what, const std::function<int()>& operation);
