/*
 * Registers a command's colour options with CLI11 and reduces each colour to one colour_target
 * after parsing, then to XYZ written into the caller's request. Each add call builds a
 * colour_binding that is kept in a process-wide registry; the binding holds the option handles and
 * pointers into the request, so the request must outlive both parsing and resolution.
 * cli__check_colours runs after parsing and sets each colour's target from whichever single form
 * was given. cli__resolve_colours runs later and writes XYZ through the stored pointers, starting
 * the colour library only when a form needs it.
 */
#include "tools/quaspect/cli_options.h"

#include "tools/quaspect/colour_target.h"
#include "tools/quaspect/library_session.h"
#include "tools/quaspect/number_check.h"

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The named forms of one colour of a command, as parsed, and where its X, Y, Z go.
struct colour_forms {
    std::string role;   // "colour", "standard" or "batch", for messages
    std::string prefix; // "--" or "--standard-" ...
    // CLI11 writes the parsed values straight into these fields, so each colour_forms lives behind
    // a unique_ptr and keeps its address while the vector that owns it grows.
    std::vector<float> Lab, LCh;
    std::string sRGB, file, name;
    std::uint32_t index = 0;
    CLI::Option* Lab_option = nullptr;
    CLI::Option* LCh_option = nullptr;
    CLI::Option* sRGB_option = nullptr;
    CLI::Option* file_option = nullptr;
    CLI::Option* index_option = nullptr;
    CLI::Option* name_option = nullptr;
    // Pointers to the three request fields. They are read for positional X Y Z and written with
    // the resolved XYZ.
    std::array<float*, 3> XYZ{};
    // Stays empty while no form is given; check_binding fills it from a named form or from
    // numbers.
    std::optional<colour_target> target; // set by the check
};

// The colours of one command and the positional numbers that give X Y Z in their place.
struct colour_binding {
    CLI::App* command = nullptr;
    // Ordered as added: a difference holds the standard first and then the batch, and that order
    // decides which colour the positional numbers fill first.
    std::vector<std::unique_ptr<colour_forms>> colours;
    // The positional X Y Z options of a one-colour command, or the numbers of a difference.
    std::vector<CLI::Option*> XYZ_options;
    // Bound by reference into the XYZ option, so the binding itself must keep its address; it
    // does, because it is owned through a unique_ptr.
    std::vector<float> numbers;
    CLI::Option* numbers_option = nullptr;
    // An extra option that the command handles itself; when it is given it counts as the colour's
    // form.
    CLI::Option* alternative = nullptr;
    const std::uint32_t* illuminant = nullptr;
    const std::uint32_t* observer = nullptr;
};

std::vector<std::unique_ptr<colour_binding>>& bindings() {
    // A function-local static, so the registry exists before the first add call and lasts for the
    // whole process.
    static std::vector<std::unique_ptr<colour_binding>> all;
    return all;
}

colour_forms& add_forms(CLI::App* command, colour_binding& binding, const std::string& role,
                        const std::string& prefix, const std::array<float*, 3>& XYZ) {
    auto forms = std::make_unique<colour_forms>();
    colour_forms& f = *forms;
    f.role = role;
    // An empty prefix gives --lab, --lch, --srgb, --colour, --index and --name; "standard-" gives
    // --standard-lab and so on.
    f.prefix = "--" + prefix;
    f.XYZ = XYZ;
    // The help-text suffix, such as " of the standard", is empty for a single-colour command.
    const std::string of = prefix.empty() ? "" : " of the " + role;
    f.Lab_option =
        command->add_option(f.prefix + "lab", f.Lab, "CIELab L* a* b*" + of + " instead of X Y Z")
            ->expected(3)
            ->allow_extra_args(false)
            ->type_name("L A B");
    f.LCh_option = command
                       ->add_option(f.prefix + "lch", f.LCh,
                                    "CIE LCh L* C* h" + of + " (hue in degrees) instead of X Y Z")
                       ->expected(3)
                       ->allow_extra_args(false)
                       ->type_name("L C H");
    f.sRGB_option = command
                        ->add_option(f.prefix + "srgb", f.sRGB,
                                     "sRGB colour" + of +
                                         " (D65, adapted to the illuminant's white) instead "
                                         "of X Y Z")
                        ->type_name("'#RRGGBB'");
    f.file_option = command->add_option(
        f.prefix + "colour", f.file,
        "A colour file (col, qtx, dat, lsp, exp, crv) holding the " +
            (prefix.empty() ? std::string("colour") : role) + ": its first colour, or the one --" +
            prefix + "index or --" + prefix + "name picks");
    f.index_option = command
                         ->add_option(f.prefix + "index", f.index,
                                      "Position in the colour file from 0 (QTX: 0 the "
                                      "standard, n the n-th batch)")
                         ->needs(f.file_option);
    f.name_option = command->add_option(f.prefix + "name", f.name, "Name of the colour in the file")
                        ->needs(f.file_option)
                        ->excludes(f.index_option);
    binding.colours.push_back(std::move(forms));
    return f;
}

std::string forms_list(const colour_forms& f, const colour_binding& binding) {
    const std::string list =
        "X Y Z, " + f.prefix + "lab, " + f.prefix + "lch, " + f.prefix + "srgb";
    // Example with no prefix and an alternative: "X Y Z, --lab, --lch, --srgb, --colour or "
    // followed by the alternative's name.
    if (binding.alternative)
        return list + ", " + f.prefix + "colour or " + binding.alternative->get_name();
    return list + " or " + f.prefix + "colour";
}

colour_target form_target(colour_target_form form, float a, float b, float c) {
    colour_target target;
    target.form = form;
    target.values = {a, b, c};
    return target;
}

// The target of a form of three numbers, its numbers checked.
colour_target checked_target(const colour_forms& f, const std::string& option,
                             colour_target_form form, const std::vector<float>& values) {
    const colour_target target = form_target(form, values[0], values[1], values[2]);
    std::string error;
    // Only Lab and LCh reach this check; the error names the option, such as --standard-lab.
    if (!colour_target__check(target, error))
        throw CLI::ValidationError(f.prefix + option, error);
    return target;
}

// The one named form given for a colour, none when no named form is; raises for two.
std::optional<colour_target> named_form(colour_forms& f) {
    std::optional<colour_target> target;
    int given = 0;
    // Every given form is parsed and checked before the count is looked at, so a bad value is
    // reported ahead of a "one form only" error.
    if (f.Lab_option->count() > 0) {
        ++given;
        target = checked_target(f, "lab", colour_target_form::Lab, f.Lab);
    }
    if (f.LCh_option->count() > 0) {
        ++given;
        target = checked_target(f, "lch", colour_target_form::LCh, f.LCh);
    }
    if (f.sRGB_option->count() > 0) {
        ++given;
        // The numbers are zeros as placeholders; only the sRGB bytes filled in below matter for
        // this form.
        target = form_target(colour_target_form::sRGB, 0, 0, 0);
        std::string error;
        if (!colour_target__parse_sRGB(f.sRGB, target->sRGB, error))
            throw CLI::ValidationError(f.prefix + "srgb", error);
    }
    if (f.file_option->count() > 0) {
        ++given;
        target = form_target(colour_target_form::file, 0, 0, 0);
        target->file = f.file;
        // The index and name are copied only when given, so an absent index stays unset and
        // file_colour later treats it as 0.
        if (f.index_option->count() > 0)
            target->index = f.index;
        if (f.name_option->count() > 0)
            target->name = f.name;
    }
    // With two or more forms the target holds the last one, but the exception means it is never
    // used.
    if (given > 1)
        throw CLI::ValidationError(f.role, "give the " + f.role + " in one form only: X Y Z, " +
                                               f.prefix + "lab, " + f.prefix + "lch, " + f.prefix +
                                               "srgb or " + f.prefix + "colour");
    return target;
}

void check_binding(colour_binding& binding) {
    std::vector<colour_forms*> missing;
    for (const auto& f : binding.colours) {
        // Assigned every time, so a repeated check starts again from the parsed options.
        f->target = named_form(*f);
        if (!f->target)
            missing.push_back(f.get());
    }
    if (binding.numbers_option) {
        // A difference: the numbers give the colours not given otherwise, standard first.
        if (binding.numbers.size() != 3 * missing.size()) {
            std::string need =
                missing.empty() ? "both colours are given otherwise" : "X Y Z of the";
            for (std::size_t i = 0; i < missing.size(); ++i)
                need += (i > 0 ? " and the " : " ") + missing[i]->role;
            if (!missing.empty())
                need += missing.size() > 1 ? " need 6" : " needs 3";
            throw CLI::ValidationError("X Y Z", std::to_string(binding.numbers.size()) +
                                                    " numbers given; " + need);
        }
        // Missing colours take the numbers in order, so with both missing, numbers 0..2 go to the
        // standard and 3..5 to the batch.
        for (std::size_t i = 0; i < missing.size(); ++i)
            missing[i]->target =
                form_target(colour_target_form::XYZ, binding.numbers[3 * i],
                            binding.numbers[3 * i + 1], binding.numbers[3 * i + 2]);
        return;
    }
    // A single-colour binding always holds exactly one colour_forms, the one added by
    // cli__add_colour_arguments.
    colour_forms& f = *binding.colours.front();
    std::size_t positional = 0;
    for (const CLI::Option* option : binding.XYZ_options)
        positional += option->count();
    const bool alternative = binding.alternative && binding.alternative->count() > 0;
    // Positional X Y Z, a named form and the alternative count as one form each, however many of
    // the numbers were given.
    const int given = (positional > 0) + (f.target.has_value()) + alternative;
    if (given > 1)
        throw CLI::ValidationError(binding.command->get_name(),
                                   "give the colour in one form only: " + forms_list(f, binding));
    if (given == 0)
        throw CLI::ValidationError(binding.command->get_name(),
                                   "needs a colour: " + forms_list(f, binding));
    // Example: only X given makes positional 1 and absent "Y and Z", so the message reads "Y and Z
    // are required: ..."; with two given, "Z is required".
    if (positional > 0 && positional < 3) {
        std::string absent;
        for (const CLI::Option* option : binding.XYZ_options)
            if (option->count() == 0)
                absent += (absent.empty() ? "" : " and ") + option->get_name();
        throw CLI::ValidationError(binding.command->get_name(),
                                   absent + (positional == 1 ? " are" : " is") +
                                       " required: X Y Z come as three numbers");
    }
    if (positional == 3)
        f.target = form_target(colour_target_form::XYZ, *f.XYZ[0], *f.XYZ[1], *f.XYZ[2]);
}

} // namespace

CLI::App* cli__add_colour_arguments(CLI::App* command, colour_request& request,
                                    CLI::Option* alternative) {
    auto binding = std::make_unique<colour_binding>();
    binding->command = command;
    binding->alternative = alternative;
    // These pointers into the request are read only at resolution time, once the pair options have
    // been parsed.
    binding->illuminant = &request.illuminant;
    binding->observer = &request.observer;
    const CLI::Validator& tristimulus = number_check__tristimulus();
    // The positional options are kept so check_binding can count how many of X, Y and Z were
    // given.
    binding->XYZ_options = {
        command->add_option("X", request.X, "CIE X (white Y = 100)")->check(tristimulus),
        command->add_option("Y", request.Y, "CIE Y")->check(tristimulus),
        command->add_option("Z", request.Z, "CIE Z")->check(tristimulus)};
    add_forms(command, *binding, "colour", "", {&request.X, &request.Y, &request.Z});
    cli__add_pair_options(command, request.illuminant, request.observer);
    // The binding moves into the registry as a unique_ptr, so the references taken above stay
    // valid.
    bindings().push_back(std::move(binding));
    return command;
}

void cli__add_difference_colours(CLI::App* command, difference_request& request) {
    auto binding = std::make_unique<colour_binding>();
    binding->command = command;
    binding->illuminant = &request.illuminant;
    binding->observer = &request.observer;
    // A difference has no separate X Y Z positionals; all of its positional numbers land in this
    // one vector.
    binding->numbers_option =
        command
            ->add_option("XYZ", binding->numbers,
                         "Standard X Y Z, then batch X Y Z (only those of the colours not given "
                         "otherwise)")
            ->check(number_check__tristimulus());
    auto& s = request.standard;
    auto& b = request.batch;
    // The standard is added before the batch, which makes it first in the positional numbers.
    add_forms(command, *binding, "standard", "standard-", {&s[0], &s[1], &s[2]});
    add_forms(command, *binding, "batch", "batch-", {&b[0], &b[1], &b[2]});
    bindings().push_back(std::move(binding));
}

void cli__add_object_choice(CLI::App* command, object_choice& choice) {
    auto* object =
        command->add_option("--object", choice.id,
                            "Recolour this object (its id, see quaspect info) instead of "
                            "the principal one");
    // --at is parsed when it is seen; a malformed pixel raises a validation error with the
    // parser's reason, and choice is captured by reference, so it must outlive parsing.
    command
        ->add_option_function<std::string>(
            "--at",
            [&choice](const std::string& text) {
                std::array<std::uint32_t, 2> pixel{};
                std::string error;
                if (!object_choice__parse_pixel(text, pixel, error))
                    throw CLI::ValidationError("--at", error);
                choice.pixel = pixel;
            },
            "Recolour the displayed object drawn at this pixel (column, row from the top left)")
        ->type_name("X,Y")
        ->excludes(object);
}

void cli__add_pair_options(CLI::App* command, std::uint32_t& illuminant, std::uint32_t& observer) {
    command->add_option("--illuminant", illuminant, "Illuminant code (1 = D65)")
        ->capture_default_str();
    command
        ->add_option("--observer", observer,
                     "Observer code (1 = CIE 1931 2 degrees, 2 = CIE 1964 10 degrees)")
        ->capture_default_str();
}

void cli__check_colours() {
    for (const auto& binding : bindings())
        if (binding->command->parsed())
            check_binding(*binding);
}

int cli__resolve_colours() {
    std::vector<std::pair<const colour_binding*, colour_forms*>> pending;
    bool library_needed = false;
    for (const auto& binding : bindings()) {
        if (!binding->command->parsed())
            continue;
        for (const auto& f : binding->colours) {
            if (!f->target)
                continue;
            pending.emplace_back(binding.get(), f.get());
            // Plain XYZ needs no library; any other form, even a single one, starts it once for
            // every pending colour.
            library_needed = library_needed || f->target->form != colour_target_form::XYZ;
        }
    }
    auto resolve = [&] {
        // Stops at the first failure, after one message line; colours resolved before it have
        // already been written into their requests.
        for (const auto& [binding, f] : pending) {
            colour_coordinates XYZ{};
            std::string error;
            if (!colour_target__to_XYZ(*f->target, *binding->illuminant, *binding->observer, XYZ,
                                       error)) {
                std::fprintf(stderr, "quaspect: %s\n", error.c_str());
                return tool_exit_failure;
            }
            for (std::size_t k = 0; k < 3; ++k)
                *f->XYZ[k] = XYZ[k];
        }
        return tool_exit_success;
    };
    return library_needed ? tool__with_library("the colour could not be translated", resolve)
                          : resolve();
}
