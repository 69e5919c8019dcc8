// The workbench as a client sees it: `quaspect serve` started on a free port over a directory
// holding the sample image, a colour file, a damaged image and a link that leads outside; its
// answers checked over HTTP, its renders against `quaspect render`.

#include "tests/support/test_home.h"
#include "tests/tools/colour_formulas.h"
#include "tests/tools/tool_process.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <png.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <numbers>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quaspect_test::home;

// Empty pixels and a zero size mark an image that failed to decode.
struct decoded_png {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

// Decodes with libpng's simplified API into tightly packed 8-bit RGBA, whatever form the file
// stores; any failure returns the empty result, so the size assertions of callers catch it.
decoded_png decode_png(const std::string& bytes) {
    decoded_png out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return out;
    // Set after begin_read, which fills in the file's own format, so that the conversion to RGBA
    // applies.
    image.format = PNG_FORMAT_RGBA;
    // Four bytes per pixel here: 800 by 600 gives 1,920,000.
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    // A stride of 0 means rows packed back to back.
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        out.rgba.clear();
        return out;
    }
    out.width = image.width;
    out.height = image.height;
    return out;
}

// Each test gets a directory to serve and a server already listening on it; the server is stopped
// once, either by the test or by TearDown.
class Workbench : public testing::Test {
protected:
    void SetUp() override {
        served_ = home() / "served";
        fs::create_directories(served_);
        // Built before the server starts, with the same executable the server runs.
        ASSERT_EQ(quaspect_test::run_tool({"sample", (served_ / "cloth.lch").string()}).status, 0);
        fs::copy_file(fs::path(QUASPECT_SOURCE_DIR) / "samples" / "colours.qtx",
                      served_ / "colours.qtx");
        // A damaged image: the sample's header with its objects cut off half-way.
        const std::string whole = quaspect_test::read_file(served_ / "cloth.lch");
        // Half the bytes of a valid image: readable as a file but not as an image.
        quaspect_test::write_file(served_ / "damaged.lch", whole.substr(0, whole.size() / 2));
        // A link in the directory to an image outside it.
        fs::copy_file(served_ / "cloth.lch", home() / "secret.lch");
        // The link's name lies inside the directory and its target outside it, in home().
        fs::create_symlink(home() / "secret.lch", served_ / "outside.lch");

        // Port 0 is given, and the port actually used is read back from the URL the server writes
        // to standard error.
        server_ = quaspect_test::start_tool({"serve", served_.string(), "--port", "0"});
        const std::regex url(R"(http://127\.0\.0\.1:([0-9]+)/)");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        std::smatch match;
        std::string told;
        // Rereads the whole error file every 50 ms for up to 120 seconds until a URL appears.
        while (std::chrono::steady_clock::now() < deadline) {
            told = quaspect_test::read_file(server_.err);
            if (std::regex_search(told, match, url))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // A failed search leaves match empty, so a server that never printed a URL fails here,
        // showing what it did print.
        ASSERT_FALSE(match.empty()) << "the server told no URL: " << told;
        port_ = std::stoi(match[1]);
    }

    void TearDown() override {
        // pid stays -1 when SetUp failed before start_tool, so nothing is signalled then.
        if (server_.pid > 0 && !stopped_)
            stop();
    }

    quaspect_test::tool_run stop() {
        // Set first so TearDown does not signal the process again.
        stopped_ = true;
        ::kill(server_.pid, SIGTERM);
        // Waits up to 60 seconds after SIGTERM and kills the server after that; the returned run
        // carries its exit status and what it wrote to standard error.
        return quaspect_test::finish_tool(server_, 60);
    }

    httplib::Result get(const std::string& target) const {
        // A fresh client per call, so the parallel renders share no client object.
        httplib::Client client("127.0.0.1", port_);
        client.set_read_timeout(120, 0);
        // The Result is false when no response arrived, and callers check that before reading it.
        return client.Get(target.c_str());
    }

    // The JSON error of a refused request, after checking its status.
    std::string refusal(const std::string& target, int status) const {
        const httplib::Result res = get(target);
        // With no response, nothing is checked and "no answer" comes back.
        if (!res)
            return "no answer";
        EXPECT_EQ(res->status, status) << target << ": " << res->body;
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json") << target;
        // With exceptions off, a body that is not JSON parses to a discarded value, which is not
        // an object, so the result is empty.
        const nlohmann::json body = nlohmann::json::parse(res->body, nullptr, false);
        return body.is_object() && body.contains("error") ? body["error"].get<std::string>() : "";
    }

    // The directory the server serves; requests name files relative to it.
    fs::path served_;
    quaspect_test::tool_process server_;
    int port_ = 0;
    // Whether stop has run, so the server gets SIGTERM once.
    bool stopped_ = false;
};

TEST_F(Workbench, ListsImagesAndColoursHoldsItsPortAndStopsCleanlyOnSigterm) {
    const httplib::Result images = get("/api/images");
    ASSERT_TRUE(images);
    ASSERT_EQ(images->status, 200);
    const nlohmann::json list = nlohmann::json::parse(images->body)["images"];
    // The link that leads outside is not listed; the damaged image is, with its error.
    ASSERT_EQ(list.size(), 2u) << images->body;
    EXPECT_EQ(list[0]["name"], "cloth.lch");
    EXPECT_EQ(list[0]["width"], 800);
    EXPECT_EQ(list[0]["height"], 600);
    // Exactly one object of the sample must be flagged principal.
    int principal = 0;
    for (const nlohmann::json& object : list[0]["objects"])
        principal += object["principal"].get<bool>() ? 1 : 0;
    EXPECT_EQ(principal, 1);
    EXPECT_EQ(list[1]["name"], "damaged.lch");
    EXPECT_NE(list[1]["error"].get<std::string>().find("damaged.lch"), std::string::npos);

    const httplib::Result colours = get("/api/colours");
    ASSERT_TRUE(colours);
    const nlohmann::json swatches = nlohmann::json::parse(colours->body)["colours"];
    // The colour file must list three colours, numbered 0 to 2.
    ASSERT_EQ(swatches.size(), 3u) << colours->body;
    EXPECT_EQ(swatches[0]["file"], "colours.qtx");
    EXPECT_EQ(swatches[0]["name"], "Navy");
    EXPECT_EQ(swatches[2]["index"], 2);
    // Navy: dark and blue.
    EXPECT_LT(swatches[0]["Y"].get<double>(), 10.0);
    EXPECT_TRUE(
        std::regex_match(swatches[0]["hex"].get<std::string>(), std::regex("#[0-9a-f]{6}")));

    // The curve route answers a colour with an SVG chart.
    const httplib::Result curve = get("/api/curve?X=20&Y=15&Z=10");
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->status, 200);
    EXPECT_EQ(curve->get_header_value("Content-Type"), "image/svg+xml");
    EXPECT_NE(curve->body.find("<svg"), std::string::npos);

    // A second server cannot take the port while this one holds it.
    const quaspect_test::tool_run second =
        quaspect_test::run_tool({"serve", served_.string(), "--port", std::to_string(port_)});
    // run_tool waits for the second server to exit, up to its default 60 seconds; it must exit
    // with 1 because the port is taken.
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("cannot listen"), std::string::npos) << second.err;

    // Stopped here rather than in TearDown so that its exit status and last message can be
    // checked.
    const quaspect_test::tool_run run = stop();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("the workbench stopped"), std::string::npos) << run.err;
}

TEST_F(Workbench, RefusesEveryNameOutsideTheDirectory) {
    struct row {
        const char* image; // as it stands in the URL
        int status;
    };
    // An empty name and each spelling of a climb out of the directory (encoded, upper-case, with a
    // backslash, or absolute) is a bad name (400); a link leading out is forbidden (403); a name
    // that is not there is 404.
    const row rows[] = {
        {"../secret.lch", 400},
        {"%2e%2e%2fsecret.lch", 400},
        {"%2E%2E%2Fsecret.lch", 400},
        {"..%5csecret.lch", 400},
        {"%2fetc%2fpasswd", 400},
        {"/etc/passwd", 400},
        {"..", 400},
        {"", 400},
        {"outside.lch", 403},
        {"missing.lch", 404},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.image);
        const std::string message =
            refusal(std::string("/api/render?X=20&Y=15&Z=10&image=") + r.image, r.status);
        EXPECT_FALSE(message.empty());
        // The object route must refuse the same names with the same statuses; its message is not
        // checked.
        refusal(std::string("/api/object?x=1&y=1&image=") + r.image, r.status);
    }
    // Paths outside the routes are nothing at all, encoded or not.
    refusal("/../secret.lch", 404);
    refusal("/%2e%2e/secret.lch", 404);
    refusal("/api/../../secret.lch", 404);
}

TEST_F(Workbench, RefusesBadNumbersAndParameters) {
    // Each query breaks one rule and keeps the rest valid: a value that is not finite, out of
    // range, hexadecimal, with trailing text, empty, missing or given twice, or an option with an
    // unknown value.
    const char* queries[] = {
        "X=nan&Y=15&Z=10",
        "X=NaN&Y=15&Z=10",
        "X=inf&Y=15&Z=10",
        "X=1e999&Y=15&Z=10",
        "X=-1&Y=15&Z=10",
        "X=100001&Y=15&Z=10",
        "X=0x10&Y=15&Z=10",
        "X=20abc&Y=15&Z=10",
        "X=&Y=15&Z=10",
        "Y=15&Z=10",
        "X=20&Y=15&Z=10&X=21",
        "X=20&Y=15&Z=10&illuminant=-1",
        "X=20&Y=15&Z=10&illuminant=1.5",
        "X=20&Y=15&Z=10&illuminant=99999999999",
        "X=20&Y=15&Z=10&object=0",
        "X=20&Y=15&Z=10&object=70000",
        "X=20&Y=15&Z=10&object=99",
        "X=20&Y=15&Z=10&device=tv",
        "X=20&Y=15&Z=10&adapt=yes",
        "X=20&Y=15&Z=10&mark=2",
        "X=20&Y=15&Z=10&colour=red",
    };
    for (const char* q : queries) {
        SCOPED_TRACE(q);
        EXPECT_FALSE(refusal(std::string("/api/render?image=cloth.lch&") + q, 400).empty());
    }
    // The curve route checks numbers the same way.
    refusal("/api/curve?X=nan&Y=1&Z=1", 400);
    // Requests are bounded in size: a long address and a body are refused before any work.
    refusal("/api/render?X=20&Y=15&Z=10&image=" + std::string(9000, 'a'), 414);
    httplib::Client client("127.0.0.1", port_);
    // A 4,096-byte body must be refused as too large (413).
    const httplib::Result posted =
        client.Post("/api/render", std::string(4096, 'x'), "application/octet-stream");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 413);
    // x runs from 0 to 799 on the 800-pixel-wide sample, so 800 and -1 both lie outside.
    refusal("/api/object?image=cloth.lch&x=800&y=0", 400);
    refusal("/api/object?image=cloth.lch&x=-1&y=0", 400);
    // Still serving after all of them.
    const httplib::Result res = get("/api/render?image=cloth.lch&X=20&Y=15&Z=10");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

TEST_F(Workbench, EveryColourFormRendersAsItsXYZ) {
    // The colours of the file as the server lists them, the reference of the file form.
    const nlohmann::json swatches = nlohmann::json::parse(get("/api/colours")->body)["colours"];
    ASSERT_EQ(swatches.size(), 3u);
    auto swatch_XYZ = [&](std::size_t i) {
        return std::array<double, 3>{swatches[i]["X"], swatches[i]["Y"], swatches[i]["Z"]};
    };
    // 30 degrees in radians, the hue of the LCh row: a = 40 cos 30° ≈ 34.64 and b = 40 sin 30° =
    // 20.
    const double h = 30 * std::numbers::pi / 180;
    const struct {
        const char* form;
        std::array<double, 3> XYZ;
    } rows[] = {
        {"lab=50,-20,30", quaspect_test::XYZ_of_Lab(50, -20, 30)},
        {"lch=45,40,30", quaspect_test::XYZ_of_Lab(45, 40 * std::cos(h), 40 * std::sin(h))},
        {"srgb=%23C06040", quaspect_test::XYZ_of_sRGB(0xC0, 0x60, 0x40)},
        {"srgb=c06040", quaspect_test::XYZ_of_sRGB(0xC0, 0x60, 0x40)},
        {"colour=colours.qtx", swatch_XYZ(0)},
        {"colour=colours.qtx&index=2", swatch_XYZ(2)},
        {"colour=colours.qtx&name=Navy%20lot%202", swatch_XYZ(1)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.form);
        char XYZ[128];
        // Six decimals, e.g. X = 20 gives "X=20.000000".
        std::snprintf(XYZ, sizeof XYZ, "X=%.6f&Y=%.6f&Z=%.6f", row.XYZ[0], row.XYZ[1], row.XYZ[2]);
        const httplib::Result by_form = get(std::string("/api/render?image=cloth.lch&") + row.form);
        const httplib::Result by_XYZ = get(std::string("/api/render?image=cloth.lch&") + XYZ);
        ASSERT_TRUE(by_form && by_XYZ);
        ASSERT_EQ(by_form->status, 200) << by_form->body;
        ASSERT_EQ(by_XYZ->status, 200) << by_XYZ->body;
        // A rounding step of the device values at most, from the six digits of the XYZ route.
        const decoded_png form_png = decode_png(by_form->body), XYZ_png = decode_png(by_XYZ->body);
        // 800 × 600 pixels × 4 bytes = 1,920,000.
        ASSERT_EQ(form_png.rgba.size(), std::size_t{800} * 600 * 4);
        ASSERT_EQ(XYZ_png.rgba.size(), form_png.rgba.size());
        int largest = 0;
        // Largest difference over every channel byte of every pixel.
        for (std::size_t i = 0; i < form_png.rgba.size(); ++i)
            largest = std::max(largest, std::abs(form_png.rgba[i] - XYZ_png.rgba[i]));
        EXPECT_LE(largest, 1);

        // The page's view of the colour: the same XYZ, and the curve of it.
        const nlohmann::json told =
            nlohmann::json::parse(get(std::string("/api/colour?") + row.form)->body);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(told[std::string(1, "XYZ"[i])].get<double>(), row.XYZ[i], 0.01) << i;
        const httplib::Result curve = get(std::string("/api/curve?") + row.form);
        ASSERT_TRUE(curve);
        EXPECT_EQ(curve->status, 200) << curve->body;
    }
    // The Lab the page shows for a Lab colour is the one given.
    const nlohmann::json Lab = nlohmann::json::parse(get("/api/colour?lab=50,-20,30")->body);
    EXPECT_NEAR(Lab["L"].get<double>(), 50, 0.01);
    EXPECT_NEAR(Lab["a"].get<double>(), -20, 0.01);
    EXPECT_NEAR(Lab["b"].get<double>(), 30, 0.01);
}

TEST_F(Workbench, RefusesColoursGivenTwiceDamagedOrNotFound) {
    // A colour file outside the directory, reached by a link from inside it.
    fs::copy_file(served_ / "colours.qtx", home() / "secret.qtx");
    // outside.qtx lies in the directory but leads to a copy in home().
    fs::create_symlink(home() / "secret.qtx", served_ / "outside.qtx");
    struct row {
        const char* colour; // as it stands in the URL
        int status;
        const char* says;
    };
    const row rows[] = {
        {"", 400, "a colour is needed"},
        {"lab=50,0,0&srgb=000000", 400, "one form only"},
        {"X=20&Y=15&Z=10&lch=50,10,10", 400, "one form only"},
        {"lab=50,0,0&colour=colours.qtx", 400, "one form only"},
        {"X=20&Y=15", 400, "\"Z\" is missing"},
        {"lab=nan,0,0", 400, "three finite numbers"},
        {"lab=50,inf,0", 400, "three finite numbers"},
        {"lab=50,0", 400, "three finite numbers"},
        {"lab=50,0,0,0", 400, "three finite numbers"},
        {"lab=50,0x10,0", 400, "three finite numbers"},
        {"lab=50,,0", 400, "three finite numbers"},
        {"lab=101,0,0", 400, "L* lies from 0 to 100"},
        {"lab=50,1e30,0", 400, "outside what X, Y and Z may be"},
        {"lch=50,-3,10", 400, "C* is not negative"},
        {"lch=50,1e999,10", 400, "three finite numbers"},
        {"srgb=12345", 400, "#rrggbb"},
        {"srgb=gg0000", 400, "#rrggbb"},
        {"index=1", 400, "a colour is needed"},
        {"X=20&Y=15&Z=10&index=1", 400, "\"index\" and \"name\""},
        {"colour=colours.qtx&index=1&name=Navy", 400, "not both"},
        {"colour=colours.qtx&index=-1", 400, "not a whole number"},
        {"colour=colours.qtx&index=3", 404, "holds 3 colours (index 0 to 2)"},
        {"colour=colours.qtx&name=Teal", 404, "no colour named \"Teal\""},
        {"colour=cloth.lch", 422, "no colour file"},
        {"colour=../secret.qtx", 400, "not the name of a file"},
        {"colour=%2e%2e%2fsecret.qtx", 400, "not the name of a file"},
        {"colour=%2fetc%2fpasswd", 400, "not the name of a file"},
        {"colour=outside.qtx", 403, "outside"},
        {"colour=missing.qtx", 404, "no file"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.colour);
        // Every row is tried on all three routes that take a colour, with the same status and
        // message expected from each.
        for (const char* route : {"/api/render?image=cloth.lch&", "/api/curve?", "/api/colour?"}) {
            const std::string message = refusal(route + std::string(r.colour), r.status);
            EXPECT_NE(message.find(r.says), std::string::npos) << route << ": " << message;
            // Files are named as the request names them, never by their place on the server.
            EXPECT_EQ(message.find(served_.string()), std::string::npos) << message;
        }
    }
}

TEST_F(Workbench, SixteenParallelRendersEqualTheToolsRenders) {
    constexpr int clients = 16;
    std::vector<std::future<httplib::Result>> answers;
    // Sixteen requests run on their own threads at once, with X from 10 to 25.
    for (int i = 0; i < clients; ++i)
        answers.push_back(std::async(std::launch::async, [this, i] {
            return get("/api/render?image=cloth.lch&X=" + std::to_string(10 + i) +
                       "&Y=15&Z=10&mark=1");
        }));
    std::vector<std::string> bodies;
    for (int i = 0; i < clients; ++i) {
        // Collected in order; each get blocks until its request finishes.
        const httplib::Result res = answers[static_cast<std::size_t>(i)].get();
        ASSERT_TRUE(res) << "client " << i << " got no answer";
        ASSERT_EQ(res->status, 200) << "client " << i << ": " << res->body;
        EXPECT_EQ(res->get_header_value("Content-Type"), "image/png");
        bodies.push_back(res->body);
    }

    // The first and the last colour, as `quaspect render` makes them.
    for (int i : {0, clients - 1}) {
        SCOPED_TRACE(i);
        const fs::path made = home() / ("tool" + std::to_string(i) + ".png");
        // --mark is the tool's form of mark=1; --json makes the tool report the render's figures
        // on standard output.
        const quaspect_test::tool_run tool = quaspect_test::run_tool(
            {"--json", "render", (served_ / "cloth.lch").string(), std::to_string(10 + i), "15",
             "10", "--mark", "--output", made.string()});
        ASSERT_EQ(tool.status, 0) << tool.err;
        const decoded_png expected = decode_png(quaspect_test::read_file(made));
        const decoded_png served = decode_png(bodies[static_cast<std::size_t>(i)]);
        ASSERT_EQ(served.width, 800u);
        ASSERT_EQ(served.height, 600u);
        // The decoded pixels must match byte for byte, not within a tolerance.
        EXPECT_TRUE(served.rgba == expected.rgba);
        const nlohmann::json told = nlohmann::json::parse(tool.out);
        // Asked again because only the bodies of the parallel answers were kept, not their
        // headers.
        const httplib::Result again =
            get("/api/render?image=cloth.lch&X=" + std::to_string(10 + i) + "&Y=15&Z=10&mark=1");
        ASSERT_TRUE(again);
        EXPECT_NEAR(std::stod(again->get_header_value("X-Percent-In-Gamut")),
                    told["percent_in_gamut"].get<double>(), 0.005);
        // A first text channel of 255 means a white caption, anything else black.
        const std::string caption = told["text"][0] == 255 ? "#ffffff" : "#000000";
        EXPECT_EQ(again->get_header_value("X-Caption-Colour"), caption);
    }
    // The renders differ with the colour.
    EXPECT_NE(bodies.front(), bodies.back());
}

TEST_F(Workbench, DamagedImageAnswersItsOwnRequestsWith422) {
    // Every route that reads the image must answer 422 and name the file.
    for (const char* target :
         {"/api/render?image=damaged.lch&X=20&Y=15&Z=10", "/api/original?image=damaged.lch",
          "/api/object?image=damaged.lch&x=1&y=1"}) {
        SCOPED_TRACE(target);
        const std::string message = refusal(target, 422);
        EXPECT_NE(message.find("damaged.lch"), std::string::npos) << message;
    }
    // A damaged image in the directory must not stop the others from rendering.
    const httplib::Result res = get("/api/render?image=cloth.lch&X=20&Y=15&Z=10");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

TEST_F(Workbench, PicksTheObjectUnderAPixelAndRecoloursIt) {
    const nlohmann::json list = nlohmann::json::parse(get("/api/images")->body)["images"];
    // The principal object's number as the listing reports it for the sample.
    const int principal = list[0]["principal"];
    // The centre of the sample is the cloth, its principal object; a corner is the backdrop.
    const nlohmann::json centre =
        nlohmann::json::parse(get("/api/object?image=cloth.lch&x=400&y=300")->body);
    EXPECT_EQ(centre["object"], principal);
    const nlohmann::json corner =
        nlohmann::json::parse(get("/api/object?image=cloth.lch&x=2&y=2")->body);
    ASSERT_TRUE(corner["object"].is_number()) << corner;
    const int backdrop = corner["object"];
    EXPECT_NE(backdrop, principal);

    // Recolouring the backdrop changes the corner and leaves the centre as the original shows it.
    const decoded_png original = decode_png(get("/api/original?image=cloth.lch")->body);
    // Only the backdrop object is given the new colour.
    const decoded_png recoloured = decode_png(
        get("/api/render?image=cloth.lch&X=5&Y=40&Z=5&object=" + std::to_string(backdrop))->body);
    ASSERT_EQ(original.rgba.size(), std::size_t{800} * 600 * 4);
    ASSERT_EQ(recoloured.rgba.size(), original.rgba.size());
    auto pixel = [](const decoded_png& image, std::size_t x, std::size_t y) {
        // Offset of the pixel's first byte: (300 × 800 + 400) × 4 = 961,600 for the centre.
        const std::size_t at = (y * image.width + x) * 4;
        return std::vector<std::uint8_t>(image.rgba.begin() + static_cast<long>(at),
                                         image.rgba.begin() + static_cast<long>(at + 4));
    };
    EXPECT_NE(pixel(recoloured, 2, 2), pixel(original, 2, 2));
    // The centre must be untouched, byte for byte.
    EXPECT_EQ(pixel(recoloured, 400, 300), pixel(original, 400, 300));
}

} // namespace
