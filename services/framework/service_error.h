#pragma once

// Failures inside the service: thrown by the readers and the models, turned into HRESULTs by
// the interface methods. `report` writes a message in the system's form where the process's
// message sink points (standard output by default).

#include <stdexcept>
#include <string>

namespace framework {

struct service_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "\n***** ERROR: [CorvantixQUASPECT_Framework]: '<message>'.\n"
void report(const std::string& message);

} // namespace framework
