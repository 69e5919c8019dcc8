#include "services/framework/service_error.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace framework {

// The service writes its errors where the colour library's message sink writes them: the
// process sets that sink through QUASPECT_MESSAGES (toolbox/foundation/message.h), standard
// output unless it names "stderr"; "one-line" drops the leading blank line.
void report(const std::string& message) {
    const char* sink = std::getenv("QUASPECT_MESSAGES");
    const std::string words = std::string(",") + (sink ? sink : "") + ",";
    if (words.find(",no-errors,") != std::string::npos)
        return;
    std::FILE* stream = words.find(",stderr,") != std::string::npos ? stderr : stdout;
    const bool one_line = words.find(",one-line,") != std::string::npos;
    std::fprintf(stream, "%s***** ERROR: [CorvantixQUASPECT_Framework]: '%s'.\n",
                 one_line ? "" : "\n", message.c_str());
    std::fflush(stream);
}

} // namespace framework
