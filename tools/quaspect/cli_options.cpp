#include "tools/quaspect/cli_options.h"

#include "tools/quaspect/number_check.h"

CLI::App* cli__add_colour_arguments(CLI::App* command, colour_request& request) {
    const CLI::Validator& tristimulus = number_check__tristimulus();
    command->add_option("X", request.X, "CIE X (white Y = 100)")->required()->check(tristimulus);
    command->add_option("Y", request.Y, "CIE Y")->required()->check(tristimulus);
    command->add_option("Z", request.Z, "CIE Z")->required()->check(tristimulus);
    cli__add_pair_options(command, request.illuminant, request.observer);
    return command;
}

void cli__add_pair_options(CLI::App* command, std::uint32_t& illuminant, std::uint32_t& observer) {
    command->add_option("--illuminant", illuminant, "Illuminant code (1 = D65)")
        ->capture_default_str();
    command
        ->add_option("--observer", observer,
                     "Observer code (1 = CIE 1931 2 degrees, 2 = CIE 1964 10 degrees)")
        ->capture_default_str();
}
