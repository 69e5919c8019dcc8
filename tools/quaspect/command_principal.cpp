// principal: stores in an LCh image which object the component recolours, so that every
// application that renders the image through the component recolours the chosen object.

#include "toolbox/image/image_LCh_read.h"
#include "toolbox/image/image_LCh_write.h"
#include "tools/quaspect/cli_options.h"
#include "tools/quaspect/commands.h"
#include "tools/quaspect/json.h"
#include "tools/quaspect/library_session.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

// What the command acts on: the path of the .lch file and the object chosen by --object or --at.
struct principal_request {
    std::string image;
    object_choice object;
};

// Opens the image, finds the chosen object and makes it principal, then writes the file back only
// if that moved anything. It reports the object's id, its name and whether it changed.
int command__principal(const tool_options& options, const principal_request& request) {
    return tool__with_library("the principal object could not be stored", [&] {
        std::optional<LCh_image> image;
        if (image_LCh__is_valid_file(request.image))
            image = image_LCh__open(request.image, 1, 1, true, 5, true);
        // A file that fails the validity check and an image with no objects get the same message
        // and exit status 1.
        if (!image || image->objects.empty()) {
            std::fprintf(stderr, "quaspect: %s is not a valid LCh image\n", request.image.c_str());
            return tool_exit_failure;
        }
        std::uint16_t id = 0;
        bool moved = false;
        std::string error;
        // The second call runs only after find has set id; whichever call fails fills error.
        if (!object_choice__find(*image, request.object, id, error) ||
            !object_choice__make_principal(*image, id, moved, error)) {
            std::fprintf(stderr, "quaspect: %s: %s\n", request.image.c_str(), error.c_str());
            return tool_exit_failure;
        }
        // The file is replaced only once the whole image is written.
        if (moved && !image_LCh__write(request.image, *image)) {
            std::fprintf(stderr, "quaspect: %s could not be written; it is unchanged\n",
                         request.image.c_str());
            return tool_exit_failure;
        }
        // An object without a name is printed with an empty name.
        const std::string name = image_LCh__object_name(*image, id).value_or("");
        if (options.json)
            std::printf("%s\n", json__object({{"image", json__quote(request.image)},
                                              {"principal", std::to_string(id)},
                                              {"name", json__quote(name)},
                                              {"changed", moved ? "true" : "false"}})
                                    .c_str());
        else
            std::printf("%s: object %u \"%s\" %s the principal object\n", request.image.c_str(), id,
                        name.c_str(), moved ? "is now" : "was already");
        return tool_exit_success;
    });
}

} // namespace

void add_principal_commands(CLI::App& app, const tool_options& options, std::function<int()>& run) {
    auto request = std::make_shared<principal_request>();
    auto* command = app.add_subcommand(
        "principal", "Make an object of an LCh image the one that rendering recolours");
    command->add_option("IMAGE", request->image, "The .lch file, replaced in place")->required();
    cli__add_object_choice(command, request->object);
    // Without --object or --at the callback throws a ValidationError, which ends with the usage
    // exit status 2, and run is never set.
    command->callback([&, command, request] {
        if (!request->object.chosen())
            throw CLI::ValidationError("principal", "needs --object ID or --at X,Y");
        // The closure holds the shared request, so the parsed path and object are still there when
        // run is called after parsing.
        run = [&, request] { return command__principal(options, *request); };
    });
}
