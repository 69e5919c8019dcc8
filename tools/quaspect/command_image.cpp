// Image commands: make the sample image, describe an LCh image, and render one recoloured
// through the component.

#include "platform/replace_file.h"
#include "samples/sample_image.h"
#include "toolbox/foundation/path.h"
#include "toolbox/image/image_LCh.h"
#include "toolbox/image/image_LCh_base_colour.h"
#include "toolbox/image/image_LCh_read.h"
#include "toolbox/image/image_LCh_render.h"
#include "tools/quaspect/cli_options.h"
#include "tools/quaspect/commands.h"
#include "tools/quaspect/component_session.h"
#include "tools/quaspect/image_render.h"
#include "tools/quaspect/json.h"
#include "tools/quaspect/library_session.h"
#include "tools/quaspect/output_check.h"
#include "tools/quaspect/pair_check.h"
#include "tools/quaspect/plain_text.h"
#include "tools/quaspect/png_file.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

int command__sample(const tool_options& options, const std::string& path) {
    // Refuses an output name without the .lch extension before the library is started, and returns
    // the usage exit code rather than 1.
    if (!output_check__extension(path, {"lch"}, "LCh image"))
        return tool_exit_usage;
    // The work runs inside tool__with_library, which is given the message for a failure; whatever
    // the lambda returns becomes the command's exit status.
    return tool__with_library("the sample image could not be made", [&] {
        const sample_image_summary summary = sample_image__write(path);
        // In JSON every number is put in as the text std::to_string makes of it, so it appears
        // unquoted; only the path is quoted.
        if (options.json)
            std::printf("%s\n", json__object({{"path", json__quote(path)},
                                              {"width", std::to_string(summary.width)},
                                              {"height", std::to_string(summary.height)},
                                              {"objects", std::to_string(summary.objects)},
                                              {"colours", std::to_string(summary.colours)}})
                                    .c_str());
        else
            std::printf("sample image %s: %u x %u pixels, %u objects, %u colours\n", path.c_str(),
                        summary.width, summary.height, summary.objects, summary.colours);
        return 0;
    });
}

// Checks the file, opens it, prints one line or JSON object per object and closes the image; both
// a file that is not an LCh image and one that will not open give status 1, each with its own
// message.
int command__info(const tool_options& options, const std::string& path) {
    return tool__with_library("the image could not be read", [&] {
        // Tested before opening so that a file of another kind gets a message of its own.
        if (!image_LCh__is_valid_file(path)) {
            std::fprintf(stderr, "quaspect: %s is not an LCh image\n", path.c_str());
            return 1;
        }
        std::optional<LCh_image> image = image_LCh__open(path, 1, 1, true, 5, true);
        if (!image) {
            std::fprintf(stderr, "quaspect: %s could not be opened as an LCh image\n",
                         path.c_str());
            return 1;
        }
        // Collects the JSON text of each object; it is filled only with --json and printed after
        // the loop, nested in one object, while the plain summary line comes before the loop as a
        // header.
        std::vector<std::string> objects;
        // Looked up once; each object's id is compared with it to flag the principal one.
        const std::uint16_t principal = image_LCh__principal_object(*image);
        if (!options.json)
            std::printf("%s: %u x %u pixels, %u objects\n", path.c_str(), image_LCh__width(*image),
                        image_LCh__height(*image), image_LCh__object_count(*image));
        for (const LCh_object& object : image->objects) {
            const std::uint16_t id = object.object_id;
            // An object without a name shows as an empty string, in JSON and in plain text alike.
            const std::string name = object.object_name.value_or("");
            std::vector<std::string> links;
            // The linked ids become text once, for both the JSON array and the comma-joined plain
            // list.
            for (std::uint16_t link : object.linked_objects)
                links.push_back(std::to_string(link));
            // The base L, C and h are read per object by its id, not from the object record.
            const float L = image_LCh__object_base_L(*image, id);
            const float C = image_LCh__object_base_C(*image, id);
            const float h = image_LCh__object_base_h(*image, id);
            if (options.json) {
                objects.push_back(json__object(
                    {{"id", std::to_string(id)},
                     {"name", json__quote(name)},
                     {"box",
                      json__array({std::to_string(object.x), std::to_string(object.y),
                                   std::to_string(object.width), std::to_string(object.height)})},
                     {"pixels", std::to_string(image_LCh__object_pixel_count(*image, id))},
                     {"colours", std::to_string(image_LCh__object_colour_count(*image, id))},
                     {"displayed", object.displayed ? "true" : "false"},
                     {"principal", id == principal ? "true" : "false"},
                     {"base_LCh", json__array({json__number(L), json__number(C), json__number(h)})},
                     {"links", json__array(links)}}));
            } else {
                // Joins the links with ", ": links 3 and 7 give "3, 7"; the first gets no
                // separator because link_text is still empty.
                std::string link_text;
                for (const std::string& link : links)
                    link_text += (link_text.empty() ? "" : ", ") + link;
                // The last two %s print ", links to " and the list only when there are links, else
                // both are empty; the status text is "displayed" or "hidden" with ", principal"
                // appended for the principal object.
                std::printf("  object %u \"%s\": box %u,%u %ux%u, %u pixels, %u colours, %s, "
                            "base LCh %.2f %.2f %.3f%s%s\n",
                            id, plain_text__shown(name).c_str(), object.x, object.y, object.width,
                            object.height, image_LCh__object_pixel_count(*image, id),
                            image_LCh__object_colour_count(*image, id),
                            (std::string(object.displayed ? "displayed" : "hidden") +
                             (id == principal ? ", principal" : ""))
                                .c_str(),
                            static_cast<double>(L), static_cast<double>(C), static_cast<double>(h),
                            links.empty() ? "" : ", links to ", link_text.c_str());
            }
        }
        if (options.json)
            std::printf("%s\n", json__object({{"width", std::to_string(image_LCh__width(*image))},
                                              {"height", std::to_string(image_LCh__height(*image))},
                                              {"objects", json__array(objects)}})
                                    .c_str());
        // Reached only once the image has opened and all output is printed.
        image_LCh__close(*image);
        return 0;
    });
}

// Copies five request fields into the settings in the order illuminant, observer, printer, adapt,
// mark; the palette command builds its settings with this as well.
image_render_settings render_settings_of(const render_request& request) {
    return {request.colour.illuminant, request.colour.observer, request.printer, request.adapt,
            request.mark};
}

// Checks run from cheapest to dearest: a known illuminant and observer pair, the palette branch,
// then the output name, then the chosen object's copy; only then is the component started, the
// image rendered and the PNG written.
int command__render(const tool_options& options, const render_request& request) {
    if (!pair_check__known(request.colour.illuminant, request.colour.observer))
        return tool_exit_usage;
    // With a colour file everything goes to command__render_palette, so the --output checks below
    // apply to the single-image path alone.
    if (!request.colours.empty())
        return command__render_palette(options, request);
    // A device, a directory or a pipe at the output's name is never replaced: refused before any
    // work is done.
    if (!replace_file__replaceable(request.output)) {
        std::fprintf(stderr, "quaspect: %s exists and is not a regular file; it is not replaced\n",
                     request.output.c_str());
        return 1;
    }
    // The output must not name the input image and must end in .png; both are usage errors, not
    // failures.
    if (!output_check__not_an_input(request.output, {request.image}) ||
        !output_check__extension(request.output, {"png"}, "PNG"))
        return tool_exit_usage;
    // Another object than the principal one is recoloured in a copy where it is the principal.
    principal_copy chosen;
    // The copy is made with the library started; its status, on failure, is the command's exit
    // status.
    if (request.object.chosen()) {
        const int status = tool__with_library("the object could not be chosen", [&] {
            std::string error;
            if (chosen.make(request.image, request.object, error))
                return tool_exit_success;
            std::fprintf(stderr, "quaspect: %s\n", error.c_str());
            return tool_exit_failure;
        });
        if (status != tool_exit_success)
            return status;
    }
    // The session must stay alive while the interface it gives is in use, here until the function
    // returns; a missing interface gives 1.
    component_session session;
    auto* image = session.get<IImageSupport>(IID_IImageSupport);
    if (!image)
        return 1;
    const colour_request& c = request.colour;
    image_rendering rendering;
    // With a chosen object the copy is rendered, but the original path is passed as well; the
    // colour is the request's X, Y and Z.
    if (!image_render__run(image, request.object.chosen() ? chosen.path() : request.image,
                           request.image, render_settings_of(request), {c.X, c.Y, c.Z}, rendering))
        return 1;
    const std::uint32_t width = rendering.width, height = rendering.height;
    const float percent_in_gamut = rendering.percent_in_gamut;
    // The caption's colour as three 16-bit components; the plain output reads only the first,
    // nonzero meaning white, zero black.
    const std::array<std::uint16_t, 3>& text = rendering.caption;
    std::string error;
    // The PNG is written only after the rendering succeeded; a failed write prints its error and
    // gives 1.
    if (!png_file__write_rgba(request.output, width, height, rendering.rgba, error)) {
        std::fprintf(stderr, "quaspect: %s\n", error.c_str());
        return 1;
    }
    if (options.json) {
        const std::string text_colour = json__array(
            {std::to_string(text[0]), std::to_string(text[1]), std::to_string(text[2])});
        std::vector<std::pair<std::string, std::string>> members = {
            {"width", std::to_string(width)},
            {"height", std::to_string(height)},
            {"percent_in_gamut", json__number(percent_in_gamut)},
            {"text", text_colour},
            {"ok", "true"}};
        // The "object" member is added only when an object was chosen, with the id the copy
        // reports.
        if (request.object.chosen())
            members.emplace_back("object", std::to_string(chosen.object()));
        std::printf("%s\n", json__object(members).c_str());
    } else {
        // Width and height are cast to unsigned long to match %lu.
        std::printf("%s: %lu x %lu pixels, %.2f %% in gamut, caption in %s; written to %s\n",
                    request.image.c_str(), static_cast<unsigned long>(width),
                    static_cast<unsigned long>(height), static_cast<double>(percent_in_gamut),
                    text[0] ? "white" : "black", request.output.c_str());
    }
    return 0;
}

// Each subcommand's callback only stores a closure in run, so the command itself runs after
// parsing has finished; options and run must outlive those closures, which hold them by reference.
void add_image_commands(CLI::App& app, const tool_options& options, std::function<int()>& run) {
    // Held by a shared pointer that the callbacks copy, so the string the options write into
    // outlives this function; sample and info both write into this one string.
    auto image_path = std::make_shared<std::string>();
    app.add_subcommand("sample", "Write the sample LCh image (a draped cloth) to a file")
        ->callback([&, image_path] {
            run = [&, image_path] { return command__sample(options, *image_path); };
        })
        ->add_option("OUTPUT", *image_path, "The .lch file to write")
        ->required();
    app.add_subcommand("info", "Size and objects of an LCh image")
        ->callback([&, image_path] {
            run = [&, image_path] { return command__info(options, *image_path); };
        })
        ->add_option("IMAGE", *image_path, "An .lch file")
        ->required();

    // Shared for the same reason: the options are bound to its fields, and the callbacks keep it
    // alive.
    auto render = std::make_shared<render_request>();
    auto* render_command = app.add_subcommand(
        "render", "Recolour an LCh image's principal object (or another) and render it as a PNG; "
                  "or render it in every colour of a colour file");
    render_command->add_option("IMAGE", render->image, "An .lch file")->required();
    auto* output = render_command->add_option("--output", render->output, "The PNG to write");
    auto* colours = render_command->add_option(
        "--colours", render->colours,
        "A colour file (col, qtx, dat, lsp, exp, crv): one PNG per colour, named NN-name.png");
    // --output-dir is accepted only together with --colours and never together with --output.
    auto* output_dir =
        render_command
            ->add_option("--output-dir", render->output_dir, "The folder of the palette's PNGs")
            ->needs(colours)
            ->excludes(output);
    render_command
        ->add_option("--sheet", render->sheet,
                     "Also a contact sheet (.png) of the palette: thumbnails with each colour's "
                     "swatch, name and share in gamut")
        ->needs(colours);
    cli__add_colour_arguments(render_command, render->colour, colours);
    render_command->add_flag("--printer", render->printer,
                             "For the printer instead of the monitor");
    render_command->add_flag("--adapt", render->adapt, "Adapt to the device white");
    render_command->add_flag("--mark", render->mark, "Mark out-of-gamut pixels in black");
    cli__add_object_choice(render_command, render->object);
    render_command->callback([&, render, output, output_dir] {
        // Without --colours, --output is required; with --colours, --output-dir is. For example
        // "render a.lch --colours p.col" alone fails with "--colours needs --output-dir DIR",
        // thrown as a validation error during the parse.
        if (render->colours.empty() ? output->count() == 0 : output_dir->count() == 0)
            throw CLI::ValidationError("render", render->colours.empty()
                                                     ? "needs --output FILE.png"
                                                     : "--colours needs --output-dir DIR");
        // An empty --sheet means no contact sheet; a given one must end in .png.
        if (!render->sheet.empty() && !path__has_extension(render->sheet, "png"))
            throw CLI::ValidationError("--sheet", "the contact sheet is a .png file");
        run = [&, render] { return command__render(options, *render); };
    });
}
