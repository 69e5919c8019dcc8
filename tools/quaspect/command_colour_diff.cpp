// colours diff FILE: the colour QC report. Every batch of a QTX file (or every colour of another
// colour file against its first) compared with the standard by a difference formula of the
// colour library, with the library's words for the direction of the difference.

#include "toolbox/colour/colour.h"
#include "toolbox/colour/difference.h"
#include "toolbox/colour/weights.h"
#include "toolbox/environment/framework_client.h"
#include "toolbox/foundation/path.h"
#include "tools/quaspect/cli_options.h"
#include "tools/quaspect/colour_target.h"
#include "tools/quaspect/commands.h"
#include "tools/quaspect/json.h"
#include "tools/quaspect/library_session.h"
#include "tools/quaspect/plot.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// The parsed options of colours diff. The --cmc and --formula options exclude each other, and the
// callback turns whichever was given into method, which otherwise stays CIELab. The illuminant and
// observer codes default to 1 each, and an empty plot means no chart is drawn.
struct colour_diff_request {
    std::string path;
    bool cmc = false;
    std::string formula;
    std::uint32_t method = difference_CIE_Lab;
    std::uint32_t illuminant = 1, observer = 1;
    std::string plot;
};

// The formulas by the names people write: the library's equation names ("CIE Lab", "CMC 2:1"...)
// or short forms ("lab", "cmc21"), letter case, blanks and punctuation ignored.
std::optional<std::uint32_t> method_of(const std::string& name) {
    // Only letters and digits are kept, lowercased: "CMC 2:1" becomes "cmc21" and "CIE Lab"
    // becomes "cielab", so each matches a key below.
    std::string key;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)))
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A bare "cmc" means CMC 2:1, the same formula the --cmc flag picks. A key that matches
    // nothing gives none, which the command's callback turns into a validation error.
    const struct {
        const char* key;
        std::uint32_t method;
    } names[] = {{"cielab", difference_CIE_Lab}, {"lab", difference_CIE_Lab},
                 {"cieluv", difference_CIE_Luv}, {"luv", difference_CIE_Luv},
                 {"cmc11", difference_CMC_1_1},  {"cmc21", difference_CMC_2_1},
                 {"cmc", difference_CMC_2_1}};
    for (const auto& n : names)
        if (key == n.key)
            return n.method;
    return std::nullopt;
}

// The library's descriptor without its leading blank and trailing separator. The CMC formulas
// give it themselves; for the others it is made from their lightness, chroma and hue differences
// (the hue difference of CIELuv has no sign, so it names no hue direction).
std::string description_of(std::uint32_t method, const colour_difference_components& d,
                           float standard_hue) {
    const float signed_H = method == difference_CIE_Luv ? 0.0f : d.H;
    std::string text = d.descriptor.empty()
                           ? colour__difference_descriptor(d.L, d.C, signed_H, standard_hue)
                           : d.descriptor;
    // Leading blanks are cut, and when the text is all blanks first is npos and everything is
    // erased. Trailing blanks and commas are then removed one at a time, so " A, B, " becomes "A,
    // B".
    const std::size_t first = text.find_first_not_of(' ');
    text.erase(0, first == std::string::npos ? text.size() : first);
    while (!text.empty() && (text.back() == ' ' || text.back() == ','))
        text.pop_back();
    return text;
}

// One compared batch: its shown name, the library's differences against the standard, the trimmed
// description, and the sRGB triple that colours its marker on the chart.
struct batch_result {
    std::string name;
    colour_difference_components difference;
    std::string description;
    std::array<double, 3> srgb{};
};

int command__colour_diff(const tool_options& options, const colour_diff_request& request) {
    return tool__with_library("the colours could not be compared", [&] {
        std::string error;
        // Any format the library reads is accepted, and the first colour is taken as the standard
        // whatever the format.
        const std::optional<colour_set> set = colour_target__read_file(request.path, error);
        if (!set) {
            std::fprintf(stderr, "quaspect: %s\n", error.c_str());
            return tool_exit_failure;
        }
        // At least two colours are needed: the standard and one batch. A file with only one colour
        // is refused here rather than producing an empty report.
        if (set->entries.size() < 2) {
            std::fprintf(stderr, "quaspect: %s holds a standard and no batch to compare\n",
                         request.path.c_str());
            return tool_exit_failure;
        }
        const std::uint32_t il = request.illuminant, ob = request.observer;
        const colour_coordinates white = weights__get_reference_white(il, ob);
        const colour& standard = set->entries.front().value;
        // This is the standard's hue angle, element 2 of its LCh under the pair, which
        // description_of uses to name hue directions. The trailing 1, 5 arguments are passed
        // unchanged to every colour-library call in this command.
        const float standard_hue = colour__get_CIE_LCh_coordinate(standard, il, ob, 1, 5)[2];
        // Unnamed colours are called by their file position, so the standard is "colour 0" and the
        // third colour of the file is "colour 2".
        const std::string standard_name = standard.name.value_or("colour 0");
        std::vector<batch_result> batches;
        // position starts at 1 because the loop begins at the second entry, and it advances
        // together with the iterator so that each fallback name matches the file order.
        std::size_t position = 1;
        for (auto entry = std::next(set->entries.begin()); entry != set->entries.end();
             ++entry, ++position) {
            batch_result b;
            b.name = entry->value.name.value_or("colour " + std::to_string(position));
            b.difference =
                colour__difference_components(request.method, standard, entry->value, il, ob, 1, 5);
            b.description = description_of(request.method, b.difference, standard_hue);
            // The batch's XYZ under the pair is turned into sRGB relative to the pair's white,
            // giving the fill colour of its point on the chart.
            b.srgb = plot__srgb_from_XYZ(colour__get_CIE_XYZ_coordinate(entry->value, il, ob, 1, 5),
                                         white);
            batches.push_back(std::move(b));
        }
        const std::string formula = colour__difference_equation_name(request.method);
        const std::string conditions = framework__illuminant_name(il) + ", " +
                                       framework__observer_name(ob) + "\u00b0 observer";
        // The chart is written before any report is printed. If writing it fails, the command
        // exits with failure and prints no table or JSON at all.
        if (!request.plot.empty()) {
            std::vector<plot_batch> points;
            for (const batch_result& b : batches)
                points.push_back({b.name, b.difference.L, b.difference.a, b.difference.b,
                                  b.difference.E, b.srgb});
            const std::string title = "Batches of " + path__name_part(request.path) +
                                      " against \"" + standard_name + "\" (" + formula + ", " +
                                      conditions + ")";
            if (!plot__write_differences(
                    request.plot, title,
                    plot__srgb_from_XYZ(colour__get_CIE_XYZ_coordinate(standard, il, ob, 1, 5),
                                        white),
                    points, error)) {
                std::fprintf(stderr, "quaspect: the plot was not written: %s\n", error.c_str());
                return tool_exit_failure;
            }
        }
        // The JSON index counts from 1, matching the batch's position in the file. A plot member
        // is added only when a chart was requested, and by this point it has been written.
        if (options.json) {
            std::vector<std::string> items;
            for (std::size_t i = 0; i < batches.size(); ++i) {
                const colour_difference_components& d = batches[i].difference;
                items.push_back(
                    json__object({{"index", std::to_string(i + 1)},
                                  {"name", json__quote(batches[i].name)},
                                  {"dL", json__number(d.L)},
                                  {"da", json__number(d.a)},
                                  {"db", json__number(d.b)},
                                  {"dC", json__number(d.C)},
                                  {"dH", json__number(d.H)},
                                  {"dE", json__number(d.E)},
                                  {"description", json__quote(batches[i].description)}}));
            }
            std::vector<std::pair<std::string, std::string>> members = {
                {"file", json__quote(request.path)}, {"standard", json__quote(standard_name)},
                {"formula", json__quote(formula)},   {"illuminant", std::to_string(il)},
                {"observer", std::to_string(ob)},    {"batches", json__array(items)}};
            if (!request.plot.empty())
                members.emplace_back("plot", json__quote(request.plot));
            std::printf("%s\n", json__object(members).c_str());
            return tool_exit_success;
        }
        // With one batch the line reads "1 batch", and with more it reads, for example, "3
        // batches".
        std::printf("%s: %zu batch%s against the standard \"%s\"; %s under %s\n",
                    request.path.c_str(), batches.size(), batches.size() == 1 ? "" : "es",
                    standard_name.c_str(), formula.c_str(), conditions.c_str());
        std::printf("%-3s %-24s %8s %8s %8s %8s %8s %8s  %s\n", "#", "batch", "dL", "da", "db",
                    "dC", "dH", "dE", "description");
        for (std::size_t i = 0; i < batches.size(); ++i) {
            const colour_difference_components& d = batches[i].difference;
            std::printf("%-3zu %-24s %8.3f %8.3f %8.3f %8.3f %8.3f %8.3f  %s\n", i + 1,
                        batches[i].name.c_str(), static_cast<double>(d.L), static_cast<double>(d.a),
                        static_cast<double>(d.b), static_cast<double>(d.C),
                        static_cast<double>(d.H), static_cast<double>(d.E),
                        batches[i].description.c_str());
        }
        if (!request.plot.empty())
            std::printf("plot written to %s\n", request.plot.c_str());
        return tool_exit_success;
    });
}

} // namespace

// Looks up the existing colours subcommand, so add_colour_file_commands must have run before this;
// otherwise CLI11's get_subcommand throws.
void add_colour_diff_command(CLI::App& app, const tool_options& options,
                             std::function<int()>& run) {
    CLI::App* colours = app.get_subcommand("colours");
    // The request is shared with the callback and the run, which keeps it alive after this
    // function returns and until the run executes.
    auto request = std::make_shared<colour_diff_request>();
    auto* diff = colours->add_subcommand(
        "diff", "QC report: every batch of a colour file against its standard (the first colour)");
    diff->add_option("FILE", request->path, "A colour file (qtx, col, dat, lsp, exp, crv)")
        ->required();
    auto* cmc = diff->add_flag("--cmc", request->cmc, "CMC (2:1) instead of CIELab");
    diff->add_option("--formula", request->formula,
                     "The difference formula: CIELab, CIELuv, CMC1:1 or CMC2:1")
        ->excludes(cmc);
    cli__add_pair_options(diff, request->illuminant, request->observer);
    diff->add_option("--plot", request->plot,
                     "Also draw the batches around the standard on an a*b* chart with their "
                     "delta L* beside it (.svg or .png)");
    // --cmc selects CMC 2:1 and a valid --formula replaces the method. Since the two options
    // exclude each other, at most one of them applies. An unknown formula or a chart name that is
    // not .svg or .png raises a CLI11 validation error before anything runs.
    diff->callback([&, request] {
        if (request->cmc)
            request->method = difference_CMC_2_1;
        if (!request->formula.empty()) {
            const std::optional<std::uint32_t> method = method_of(request->formula);
            if (!method)
                throw CLI::ValidationError("--formula", "'" + request->formula +
                                                            "' is none of CIELab, CIELuv, "
                                                            "CMC1:1, CMC2:1");
            request->method = *method;
        }
        if (!request->plot.empty() && !plot__is_supported_path(request->plot))
            throw CLI::ValidationError("--plot", "the chart is an .svg or .png file");
        run = [&, request] { return command__colour_diff(options, *request); };
    });
}
