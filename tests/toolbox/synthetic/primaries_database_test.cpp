/*
 * Tests how curve-generation primaries are installed and how the Using Database synthesis works on
 * them. The fixture points the common directory at the shipped resources, starts the lower
 * modules, and resolves the primaries directory and its master file. Each start() restarts only
 * the synthetic module and captures what it prints. Colour files found in the directory are merged
 * into the master and kept under their name plus .installed. A master that cannot be read or
 * written leaves the dropped files as they are, and a lock file orders starts between processes.
 * Later tests search the shipped 1406-curve database.
 */
#include "toolbox/synthetic/primaries_database.h"

#include "platform/registry.h"
#include "tests/support/test_home.h"
#include "toolbox/base_colour/colour_set.h"
#include "toolbox/environment/environment.h"
#include "toolbox/files/colour_file.h"
#include "toolbox/files/colour_set_file.h"
#include "toolbox/files/qtx_file.h"
#include "toolbox/synthetic/synthetic_primaries.h"
#include "toolbox/synthetic/synthetic_settings.h"

#include "synthetic_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using quaspect_test::read_file;
using quaspect_test::write_file;

namespace {

// Prefix of the line printed for each file read at start; lines_with picks these lines out of the
// captured output.
constexpr const char* installing = "Installing Curve-Generation Primaries: ";

// A new user's home stocked from the shipped resources, so that the primaries directory holds
// the shipped measured reflectances until a test empties it.
class primaries_database : public ::testing::Test {
protected:
    // The common directory must be set and both modules registered before sys_clr_env__start.
    // Messages from these starts are captured and discarded.
    void SetUp() override {
        CoInitialize(nullptr);
        ASSERT_EQ(registry::set_value(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvantix", "CommonDir",
                                      QUASPECT_RESOURCE_DIR),
                  S_OK);
        ASSERT_EQ(register_module(LOCATIONS_PATH), S_OK);
        ASSERT_EQ(register_module(FRAMEWORK_PATH), S_OK);
        testing::internal::CaptureStdout();
        sys_clr_env__start();
        framework__start();
        weights__start();
        curve__start();
        testing::internal::GetCapturedStdout();
        // directory and master are resolved once the environment has started, from the location
        // sys_clr_env__file gives.
        directory = sys_clr_env__file(location_synthetic_curves, primaries_directory_name);
        master = directory / primaries_master_name;
    }
    // Stops in reverse order of the starts, with synthetic first, since a test may have started it
    // through start().
    void TearDown() override {
        synthetic__stop();
        curve__stop();
        weights__stop();
        framework__stop();
        sys_clr_env__stop();
        CoFreeUnusedLibraries();
        CoUninitialize();
    }

    // Removes every file the directory holds, the shipped ones, the master and the lock included.
    void empty_directory() {
        for (const auto& entry : fs::directory_iterator(directory))
            fs::remove(entry.path());
    }

    // A library start of the synthetic module, which installs the primaries; answers what it
    // wrote.
    std::string start() {
        // Stopping first makes each call a fresh start, so a test can call it twice to see what a
        // second start does.
        synthetic__stop();
        testing::internal::CaptureStdout();
        synthetic__start();
        return testing::internal::GetCapturedStdout();
    }

    // Sorted, so comparisons do not depend on directory order.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(directory))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

    fs::path directory;
    fs::path master;
};

// A measured reflectance of 35 points from 380 nm every 10 nm: a band of 85 % over a 5 % base.
colour band(const char* name, float centre, float width) {
    // 35 points from 380 nm every 10 nm reach 720 nm.
    colour c = colour__build_curve(curve_source_measured, 35, 380, 10);
    c.curve.bandpass_corrected = true;
    for (std::size_t i = 0; i < c.curve.data.size(); ++i) {
        const float wavelength = 380.0f + 10.0f * static_cast<float>(i);
        // At the centre z is 0 and the value is 90. One width away it is 5 + 85/e, about 36.27.
        const float z = (wavelength - centre) / width;
        // Two decimals, so that every file form holds the same values.
        c.curve.data[i] = std::round((5.0f + 85.0f * std::exp(-z * z)) * 100.0f) / 100.0f;
    }
    colour__set_name(c, name);
    return c;
}

// The first colour becomes the standard and the rest the batches, so colours must not be empty.
void write_qtx(const fs::path& path, const std::vector<timed_colour>& colours) {
    standard_and_batches file;
    file.standard = colours.front();
    file.batches.assign(colours.begin() + 1, colours.end());
    colour__write_qtx_colours(path.string(), file);
}

// Centres start at 400 nm and step by 300/count nm, so two bands sit at 400 and 550 nm. The times
// run time, time + 1 and so on, so no two entries match.
std::vector<timed_colour> bands(int count, std::uint32_t time) {
    std::vector<timed_colour> colours;
    for (int k = 0; k < count; ++k) {
        const std::string name = "band " + std::to_string(k);
        colours.push_back({band(name.c_str(), 400.0f + 300.0f * float(k) / float(count), 30.0f),
                           time + static_cast<std::uint32_t>(k)});
    }
    return colours;
}

// Splits at newlines and keeps the lines that contain part. Text without a final newline still
// yields its last line, because min clamps npos to the size.
std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        if (line.find(part) != std::string::npos)
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// A flat curve on the grid of 35 points, as the synthesis integrates it.
spectral_curve on_grid_flat(float value) {
    // Flat on the 35-point grid from 380 nm, marked synthetic and bandpass-corrected like the
    // curves the synthesis compares.
    spectral_curve curve;
    curve.data.assign(35, value);
    curve.first_wavelength = 380;
    curve.wavelength_step_size = 10;
    curve.source_kind = curve_source_synthetic;
    curve.bandpass_corrected = true;
    return curve;
}

TEST_F(primaries_database, AQtxFileIsInstalledOnceAndTheMasterIsReadInPlaceAfterwards) {
    // Emptying the directory removes the shipped files too, so drop.qtx is the only source.
    empty_directory();
    const fs::path dropped = directory / "drop.qtx";
    write_qtx(dropped, {{band("red", 620, 40), 1700000000}, {band("green", 530, 40), 1700000100}});
    const std::string dropped_bytes = read_file(dropped);

    const std::string said = start();
    // Only the dropped file is listed; no master exists yet to be read.
    EXPECT_EQ(lines_with(said, installing),
              std::vector<std::string>{installing + dropped.string()});
    EXPECT_EQ(names(), (std::vector<std::string>{"Master_Database.col", "Master_Database.lock",
                                                 "drop.qtx.installed"}));
    // The installed copy keeps the dropped file's bytes unchanged.
    EXPECT_EQ(read_file(directory / "drop.qtx.installed"), dropped_bytes);
    const std::string master_bytes = read_file(master);
    // The master's first eight bytes are fixed here. The unreadable-master test builds a
    // newer-version header by changing the last of them.
    EXPECT_EQ(master_bytes.substr(0, 8), std::string("\x00\x03\xA8\xE5\x00\x00\x00\x04", 8));
    const std::optional<colour_set> held = colour_set__read(master.string());
    ASSERT_TRUE(held);
    // Entries are numbered from 1: red is entry 1, and green is entry 2 with its time 1700000100
    // kept.
    ASSERT_EQ(colour_set__count(*held), 2);
    EXPECT_EQ(colour_set__name(*held, 1), "red");
    EXPECT_EQ(colour_set__time(*held, 2), 1700000100u);
    EXPECT_TRUE(
        curve__equal(colour_set__entry(*held, 2)->value.curve, band("green", 530, 40).curve));

    // Two curves are enough to make Using Database available and current.
    EXPECT_EQ(synthetic__database_size(), 2u);
    EXPECT_EQ(synthetic__method_name(synthetic_using_database), "Using Database");
    EXPECT_TRUE(synthetic__method_available(synthetic_using_database));
    EXPECT_EQ(synthetic__current_method_name(), "Using Database");

    // The next start reads the master alone and writes nothing.
    const std::string again = start();
    // The second start lists only the master, and the master's bytes stay the same.
    EXPECT_EQ(lines_with(again, installing),
              std::vector<std::string>{installing + master.string()});
    EXPECT_EQ(read_file(master), master_bytes);
    EXPECT_EQ(synthetic__database_size(), 2u);
}

TEST_F(primaries_database, FilesAreReadByNameWithoutDuplicatesOrColoursOfOtherKinds) {
    empty_directory();
    colour_set a = colour_set__create();
    colour lab;
    lab.kind = colour_CIE_Lab;
    lab.coordinates = {50, 10, 10};
    colour__set_name(lab, "not a curve");
    // The Lab colour is no reflectance curve; it is skipped with one warning that names a.col.
    colour_set__add(a, lab, 1700000000);
    colour_set__add(a, band("green", 530, 40), 1700000000);
    ASSERT_TRUE(colour_set__write(a, (directory / "a.col").string()));
    // The same named colour with the same time in two files; the same colour at another time is
    // another entry.
    write_qtx(directory / "b.qtx",
              {{band("red", 620, 40), 1700000000}, {band("blue", 450, 30), 7}});
    write_qtx(directory / "c.qtx",
              {{band("red", 620, 40), 1700000000}, {band("red", 620, 40), 1700000001}});

    const std::string said = start();
    // Files are read in name order: a.col, b.qtx, then c.qtx.
    EXPECT_EQ(lines_with(said, installing),
              (std::vector<std::string>{installing + (directory / "a.col").string(),
                                        installing + (directory / "b.qtx").string(),
                                        installing + (directory / "c.qtx").string()}));
    const std::vector<std::string> warnings = lines_with(said, "WARNING");
    ASSERT_EQ(warnings.size(), 1u) << said;
    EXPECT_NE(warnings[0].find("1 colours skipped: not reflectance curves"), std::string::npos);
    EXPECT_NE(warnings[0].find((directory / "a.col").string()), std::string::npos);

    const std::optional<colour_set> held = colour_set__read(master.string());
    ASSERT_TRUE(held);
    std::vector<std::string> held_names;
    for (const colour_set_entry& entry : held->entries)
        held_names.push_back(*entry.value.name + " " + std::to_string(entry.time));
    // The order of first appearance is kept. c.qtx's red at 1700000000 repeats b.qtx's and is
    // dropped, while red at 1700000001 is new, so 4 of the 5 curves remain.
    EXPECT_EQ(held_names, (std::vector<std::string>{"green 1700000000", "red 1700000000", "blue 7",
                                                    "red 1700000001"}));
    EXPECT_EQ(synthetic__database_size(), 4u);
}

// Damaged masters: a newer version, a file cut short, another magic.
// Every colour-file format the library reads can be dropped into the directory.
TEST_F(primaries_database, TextColourFilesAreInstalledToo) {
    empty_directory();
    // Each file holds one band, so three installs make a database of three.
    const char* dropped[] = {"d.dat", "l.lsp", "x.exp"};
    for (const char* name : dropped) {
        colour_set set = colour_set__create();
        colour_set__add(set, band(name, 550, 60), 1700000000);
        ASSERT_TRUE(colour_file__write((directory / name).string(), set)) << name;
    }
    const std::string said = start();
    EXPECT_EQ(lines_with(said, installing).size(), 3u) << said;
    EXPECT_EQ(synthetic__database_size(), 3u);
    for (const char* name : dropped)
        EXPECT_TRUE(fs::exists(directory / (std::string(name) + ".installed"))) << name;
}

TEST_F(primaries_database, AnUnreadableMasterIsLeftAsItIsAndNothingIsInstalledBesideIt) {
    colour_set valid = colour_set__create();
    colour_set__add(valid, band("kept", 600, 50), 5);
    const fs::path scratch = quaspect_test::home() / "valid.col";
    // A valid colour set written outside the directory supplies the bytes for the damaged masters.
    ASSERT_TRUE(colour_set__write(valid, scratch.string()));
    const std::string valid_bytes = read_file(scratch);
    // The damaged forms: the header with its last byte changed, the file without its last 9 bytes,
    // and text with no colour-set header at all.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"newer version",
         std::string("\x00\x03\xA8\xE5\x00\x00\x00\x09", 8) + valid_bytes.substr(8)},
        {"cut short", valid_bytes.substr(0, valid_bytes.size() - 9)},
        {"another magic", "not a colour set at all"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        empty_directory();
        write_file(master, c.bytes);
        const fs::path dropped = directory / "drop.qtx";
        // Two bands in a dropped file. The start reads them but must not merge them into a master
        // it cannot read.
        write_qtx(dropped, bands(2, 100));

        std::string said;
        ASSERT_NO_THROW(said = start());
        // The master stays byte for byte as it was, and drop.qtx keeps its name for a later start.
        EXPECT_EQ(read_file(master), c.bytes);
        EXPECT_TRUE(fs::exists(dropped)) << "renamed although the master could not take it";
        EXPECT_FALSE(fs::exists(directory / "drop.qtx.installed"));
        const std::vector<std::string> warnings = lines_with(said, "WARNING");
        ASSERT_FALSE(warnings.empty()) << said;
        // The last warning names the master.
        EXPECT_NE(warnings.back().find(master.string()), std::string::npos) << said;
        // This start still works with the colours it could read.
        EXPECT_EQ(synthetic__database_size(), 2u);
        EXPECT_EQ(synthetic__current_method_name(), "Using Database");
    }
}

// Limits the size of files this process may write while it lives.
struct file_size_limit {
    rlimit old{};
    explicit file_size_limit(rlim_t bytes) {
        // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
        // process. Only the soft limit changes, and the destructor restores the old one.
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit next = old;
        next.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &next);
    }
    ~file_size_limit() { ::setrlimit(RLIMIT_FSIZE, &old); }
};

TEST_F(primaries_database, AMasterThatCannotBeWrittenLosesNothing) {
    empty_directory();
    // The first start installs five bands into a new master.
    write_qtx(directory / "first.qtx", bands(5, 100));
    start();
    const std::string before = read_file(master);
    ASSERT_FALSE(before.empty());
    const fs::path second = directory / "second.qtx";
    // Twelve more bands would grow the master beyond what the limit below allows.
    write_qtx(second, bands(12, 200));

    std::string said;
    {
        // Room for the messages of this start, not for the grown master.
        const file_size_limit limit(before.size() + 1500);
        // The limit lives only inside this block, so it is lifted before the checks and the next
        // start.
        said = start();
    }
    // The master is unchanged, second.qtx keeps its name, and names() shows nothing besides the
    // lock and the earlier files.
    EXPECT_EQ(read_file(master), before);
    EXPECT_TRUE(fs::exists(second));
    EXPECT_EQ(names(), (std::vector<std::string>{"Master_Database.col", "Master_Database.lock",
                                                 "first.qtx.installed", "second.qtx"}))
        << "no temporary file is left behind";
    EXPECT_NE(said.find("the master file cannot be written"), std::string::npos) << said;
    // This start still works with 5 + 12 = 17 curves in memory, although the master could not take
    // them.
    EXPECT_EQ(synthetic__database_size(), 17u);

    // Once the master can grow, the next start installs the file.
    start();
    EXPECT_TRUE(fs::exists(directory / "second.qtx.installed"));
    const std::optional<colour_set> held = colour_set__read(master.string());
    ASSERT_TRUE(held);
    EXPECT_EQ(colour_set__count(*held), 17);
}

TEST_F(primaries_database, AnUnreadablePrimariesFileIsNamedAndSetAside) {
    empty_directory();
    colour_set colours = colour_set__create();
    colour_set__add(colours, band("lost", 500, 40), 9);
    const fs::path bad = directory / "bad.col";
    ASSERT_TRUE(colour_set__write(colours, bad.string()));
    // 60 bytes keep the header and part of the first colour, so reading fails partway through.
    const std::string cut = read_file(bad).substr(0, 60); // cut inside its first colour
    write_file(bad, cut);
    const std::string short_curve = "31 400 10 0\n1 2 3\n"; // 3 of 31 values
    write_file(directory / "bad.crv", short_curve);
    write_qtx(directory / "good.qtx", bands(3, 100));

    std::string said;
    ASSERT_NO_THROW(said = start());
    // Both bad files are warned about in name order, bad.col before bad.crv.
    const std::vector<std::string> warnings = lines_with(said, "unreadable primaries file");
    ASSERT_EQ(warnings.size(), 2u) << said;
    EXPECT_NE(warnings[0].find(bad.string()), std::string::npos);
    EXPECT_NE(warnings[1].find((directory / "bad.crv").string()), std::string::npos);
    // Unreadable files are still given the .installed suffix with their bytes kept. good.qtx's
    // three bands make up the whole database.
    EXPECT_EQ(read_file(directory / "bad.col.installed"), cut);
    EXPECT_EQ(read_file(directory / "bad.crv.installed"), short_curve);
    EXPECT_TRUE(fs::exists(directory / "good.qtx.installed"));
    EXPECT_EQ(synthetic__database_size(), 3u);
}

// Another process holds the directory's lock while it drops a file: the start waits for it and
// then installs what the directory holds by then.
TEST_F(primaries_database, AStartWaitsForTheDirectoryLockAndListsTheFilesAfterIt) {
    empty_directory();
    write_qtx(directory / "a.qtx", bands(1, 100));
    write_qtx(directory / "b.qtx", bands(2, 200));
    // b.ready is not read as a colour file, so only a.qtx qualifies while the child holds the
    // lock.
    fs::rename(directory / "b.qtx", directory / "b.ready"); // not a colour file yet
    int locked[2];
    // The pipe lets the parent wait until the child holds the lock before it starts.
    ASSERT_EQ(::pipe(locked), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // The child locks the directory's lock file exclusively, writes a byte, and waits 0.3 s.
        // It then renames b.ready to b.qtx and exits.
        const int fd = ::open((directory / primaries_lock_name).c_str(), O_RDWR | O_CREAT, 0666);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            ::_exit(1);
        (void)!::write(locked[1], "L", 1);
        ::usleep(300000);
        ::rename((directory / "b.ready").c_str(), (directory / "b.qtx").c_str());
        ::_exit(0); // closing the file releases the lock
    }
    char byte = 0;
    // Blocks until the child's byte arrives, so the start below meets a held lock.
    ASSERT_EQ(::read(locked[0], &byte, 1), 1);
    // The start waits for the lock and lists the directory only after that, so it finds b.qtx too:
    // 1 + 2 = 3 curves.
    start();
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    // The child exits with 1 if it could not open or lock the file.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(locked[0]);
    ::close(locked[1]);
    EXPECT_EQ(names(), (std::vector<std::string>{"Master_Database.col", "Master_Database.lock",
                                                 "a.qtx.installed", "b.qtx.installed"}));
    EXPECT_EQ(synthetic__database_size(), 3u);
}

// A saturated surface: a single smooth bump of 85 % over a base of 3 %, at a random wavelength.
spectral_curve single_bump(std::mt19937& random) {
    // Centres from 410 to 690 nm and widths from 15 to 60 nm, so values run from 3 % to at most 88
    // %.
    std::uniform_real_distribution<float> centre(410.0f, 690.0f), width(15.0f, 60.0f);
    const float c = centre(random), w = width(random);
    spectral_curve curve = visible_curve();
    for (std::size_t i = 0; i < curve.data.size(); ++i) {
        const float wavelength = 400.0f + 10.0f * float(i);
        curve.data[i] = 3.0f + 85.0f * std::exp(-std::pow((wavelength - c) / w, 2.0f));
    }
    return curve;
}

float lowest(const spectral_curve& curve) {
    return *std::min_element(curve.data.begin(), curve.data.end());
}

float highest(const spectral_curve& curve) {
    return *std::max_element(curve.data.begin(), curve.data.end());
}

// Saturated colours lie far from most database curves, and the adjustment of the nearest one
// alone used to dip far below 0 %. Both "Using Database" and the generic primaries now keep
// 0 .. 110 % and still reproduce the target, without a warning.
TEST_F(primaries_database, SaturatedTargetsGiveCurvesWithinTheLimitsThatReproduceThem) {
    // The shipped database holds 99 + 38 + 1269 = 1406 curves.
    start();
    ASSERT_EQ(synthetic__database_size(), 1406u);
    for (const std::uint32_t method : {synthetic_using_database, synthetic_generic_primaries}) {
        // The generator is reseeded for each method, so both methods meet the same 90 targets, 30
        // for each of three pairs.
        ASSERT_TRUE(synthetic__set_current_method(method));
        std::mt19937 random(3002);
        for (const test_pair pair : {D65_10, A_2, F11_2}) {
            for (int n = 0; n < 30; ++n) {
                const colour_coordinates XYZ =
                    tristimulus__integrate(single_bump(random), pair.illuminant, pair.observer);
                SCOPED_TRACE(testing::Message()
                             << "method " << method << ", pair " << pair.illuminant << "/"
                             << pair.observer << ", target " << n << ": XYZ " << XYZ[0] << ", "
                             << XYZ[1] << ", " << XYZ[2]);
                testing::internal::CaptureStdout();
                const spectral_curve curve =
                    synthetic__reflectance_from_XYZ(XYZ, pair.illuminant, pair.observer);
                // Nothing may be printed: these targets are reachable, so no warning is due.
                EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
                // source_number records which method produced the curve.
                EXPECT_EQ(curve.source_number, method);
                EXPECT_TRUE(colour__curve_within_limits(curve))
                    << "values " << lowest(curve) << " .. " << highest(curve);
                // The curve's own XYZ, within 0.01 delta E of the target under the same pair,
                // shows it reproduces the target.
                EXPECT_LT(delta_E(tristimulus__integrate(curve, pair.illuminant, pair.observer),
                                  XYZ, pair),
                          0.01f);
            }
        }
    }
}

// Where the adjusted nearest database curve keeps the limits, the result is that curve exactly,
// as it always was; the search's choice is what it started from.
TEST_F(primaries_database, ACurveWithinTheLimitsIsTheAdjustedNearestCurveUnchanged) {
    start();
    std::mt19937 random(20261213);
    for (const test_pair pair : {D65_10, A_2, F11_2}) {
        int kept = 0;
        for (int n = 0; n < 100; ++n) {
            const colour_coordinates XYZ =
                tristimulus__integrate(random_smooth_curve(random), pair.illuminant, pair.observer);
            // The search also records its choice, which synthetic__last_database_choice reads
            // back.
            const spectral_curve start =
                synthetic__nearest_database_curve(XYZ, pair.illuminant, pair.observer, 35);
            const std::optional<synthetic_database_choice> nearest =
                synthetic__last_database_choice();
            // Adjusting from the nearest curve gives what generate must return whenever that curve
            // stays within the limits.
            const spectral_curve adjusted =
                synthetic__adjust_curve(XYZ, pair.illuminant, pair.observer, 35, &start);
            // Targets whose adjusted curve leaves the limits are skipped; at least 90 of each 100
            // must remain.
            if (!colour__curve_within_limits(adjusted))
                continue;
            ++kept;
            // generate runs its own search, and the choice it records must name the same index.
            const spectral_curve made =
                synthetic__generate(XYZ, pair.illuminant, pair.observer, 35);
            EXPECT_EQ(made.data, adjusted.data) << "target " << n;
            ASSERT_TRUE(synthetic__last_database_choice());
            EXPECT_EQ(synthetic__last_database_choice()->index, nearest->index);
        }
        EXPECT_GE(kept, 90) << "pair " << pair.illuminant << "/" << pair.observer;
    }
}

// The correction with the limits as bounds, from a neutral grey and from a database curve, with
// the default and with narrower limits: within them, and reproducing the target. A target that
// no curve within the limits has gets none, and the generated curve then leaves the limits with
// a warning that says why.
TEST_F(primaries_database, TheBoundedCorrectionKeepsTheLimitsOrTellsTheColourIsOutsideThem) {
    start();
    std::mt19937 random(77);
    // The targets' curves keep 3 .. 88 %, so each set of limits admits them; the last only just.
    const struct { float lower, upper; } limits[] = {{0.0f, 110.0f}, {2.0f, 95.0f}, {3.0f, 88.0f}};
    for (const auto& limit : limits)
        for (const test_pair pair : {D65_10, A_2, F11_2})
            for (int n = 0; n < 10; ++n) {
                const colour_coordinates XYZ =
                    tristimulus__integrate(single_bump(random), pair.illuminant, pair.observer);
                const spectral_curve& start =
                    synthetic__nearest_database_curve(XYZ, pair.illuminant, pair.observer, 35);
                // nullptr asks for a start from neutral grey, and &start for a start from the
                // nearest database curve.
                for (const spectral_curve* from :
                     {static_cast<const spectral_curve*>(nullptr), &start}) {
                    SCOPED_TRACE(testing::Message()
                                 << "limits " << limit.lower << " .. " << limit.upper << ", pair "
                                 << pair.illuminant << ", target " << n
                                 << (from ? " from the database" : " from the grey"));
                    // The answer is empty when no curve within the limits reproduces the target.
                    // Every target here is reachable, so one must come back.
                    const std::optional<spectral_curve> curve = synthetic__adjust_within_limits(
                        XYZ, pair.illuminant, pair.observer, 35, from, limit.lower, limit.upper);
                    ASSERT_TRUE(curve);
                    // 35 points, as requested.
                    EXPECT_EQ(curve->points(), 35);
                    EXPECT_TRUE(colour__curve_within_given_limits(*curve, limit.lower, limit.upper))
                        << "values " << lowest(*curve) << " .. " << highest(*curve);
                    EXPECT_LT(
                        delta_E(tristimulus__integrate(*curve, pair.illuminant, pair.observer), XYZ,
                                pair),
                        0.01f);
                }
            }

    // Green without any red or blue: no surface reflects that.
    const colour_coordinates impossible = {0.0f, 50.0f, 0.0f};
    // No curve within 0 to 110 % reaches this target, so the bounded correction answers nothing.
    EXPECT_FALSE(synthetic__adjust_within_limits(impossible, 1, 2, 35, nullptr, 0.0f, 110.0f));
    for (const std::uint32_t method : {synthetic_using_database, synthetic_generic_primaries}) {
        SCOPED_TRACE(method);
        ASSERT_TRUE(synthetic__set_current_method(method));
        testing::internal::CaptureStdout();
        // generate still returns a curve that reproduces the target, but it leaves the limits and
        // the output says why.
        const spectral_curve curve = synthetic__generate(impossible, 1, 2, 35);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(colour__curve_within_limits(curve));
        EXPECT_LT(delta_E(tristimulus__integrate(curve, 1, 2), impossible, D65_10), 0.01f);
        EXPECT_NE(output.find("outside the object-colour solid"), std::string::npos) << output;
    }
}

// The shipped files, in the order a new user's first start installs them (by name).
// The first and last colour of each, with the value of its table at 380 nm.
struct shipped_file {
    const char* name;
    int count;
    const char* first;
    float first_value;
    const char* last;
    float last_value;
};
// The three files sum to 1406 curves, the database size the fixture tests expect.
constexpr shipped_file shipped_files[] = {
    {"CIE_Colour_Evaluation_Samples.col", 99, "CIE CES01", 63.59f, "CIE CES99", 20.92f},
    {"Measured_Reflectances.col", 38, "ColorChecker dark skin", 4.8f, "CIE TCS14", 3.6f},
    {"Munsell_Matt.col", 1269, "Munsell 2.5R 9/2", 13.734f, "Munsell 10RP 4/12", 8.006f},
};

// The shipped database: each measured colour, on the grid of the synthesis, is found for its
// own XYZ and comes back unchanged; a target nearer its own grey starts from the flat curve.
TEST_F(primaries_database, TheSearchStopsOnADatabaseCurveAndPrefersTheGreyWhenNearer) {
    start();
    ASSERT_EQ(synthetic__database_size(), 1406u);
    std::vector<colour_set> shipped;
    for (const shipped_file& file : shipped_files) {
        std::optional<colour_set> set = colour_set__read(
            (directory / (file.name + std::string(primaries_installed_suffix))).string());
        ASSERT_TRUE(set) << file.name;
        shipped.push_back(std::move(*set));
    }
    // The search answers with the first of equal curves: the Munsell table gives "10RP 7/2" and
    // "10RP 7/4" the same values.
    std::map<std::vector<float>, std::pair<std::uint32_t, std::string>> first_with_values;
    // position numbers the curves across the three files in install order. emplace keeps the first
    // entry of equal values, as the search does.
    std::uint32_t position = 0;
    for (const colour_set& set : shipped)
        for (const colour_set_entry& entry : set.entries)
            first_with_values.emplace(entry.value.curve.data,
                                      std::pair(position++, *entry.value.name));
    for (const test_pair pair : {D65_10, A_2}) {
        float worst_rms = 0;
        for (const colour_set& set : shipped)
            for (const colour_set_entry& entry : set.entries) {
                SCOPED_TRACE(*entry.value.name + " under " + std::to_string(pair.illuminant));
                const auto& [index, name] = first_with_values.at(entry.value.curve.data);
                // The curve refitted to the 35-point grid is what the synthesis compares, and its
                // XYZ is the target.
                spectral_curve on_grid =
                    colour__fit_curve_to_specification(entry.value.curve, 35, 16);
                on_grid.bandpass_corrected = true;
                const colour_coordinates target =
                    tristimulus__integrate(on_grid, pair.illuminant, pair.observer);
                const spectral_curve& start =
                    synthetic__nearest_database_curve(target, pair.illuminant, pair.observer, 35);
                // The search returns the on-grid curve itself, not a correction of it.
                EXPECT_EQ(start.data, on_grid.data);
                const std::optional<synthetic_database_choice> choice =
                    synthetic__last_database_choice();
                // index is set when a database curve was chosen; it is empty when the grey was.
                ASSERT_TRUE(choice && choice->index);
                EXPECT_EQ(*choice->index, index);
                EXPECT_EQ(choice->name, name);
                EXPECT_LT(choice->delta_E, 0.023f); // squared distance within the tolerance

                const spectral_curve made =
                    synthetic__generate(target, pair.illuminant, pair.observer, 35);
                EXPECT_EQ(made.source_number, synthetic_using_database);
                // generate keeps the found curve unchanged, so its data equals on_grid exactly.
                EXPECT_EQ(made.data, on_grid.data);
                // worst_rms keeps the largest root-mean-square gap over all curves.
                float sum = 0;
                for (std::size_t i = 0; i < made.data.size(); ++i)
                    sum += (made.data[i] - on_grid.data[i]) * (made.data[i] - on_grid.data[i]);
                worst_rms = std::max(worst_rms, std::sqrt(sum / float(made.data.size())));
            }
        EXPECT_LE(worst_rms, 0.5f);
        // A grey of Y 40, a little yellow: its own grey is nearer than any measured colour.
        spectral_curve flat = on_grid_flat(40.0f);
        colour_coordinates target = tristimulus__integrate(flat, pair.illuminant, pair.observer);
        // Lowering Z by 1.5 % moves the target off its exact grey, so the grey's recorded delta E
        // is above 0.5.
        target[2] *= 0.985f;
        const spectral_curve& start =
            synthetic__nearest_database_curve(target, pair.illuminant, pair.observer, 35);
        // A grey start is a flat curve at the target's Y value.
        EXPECT_EQ(start.data, std::vector<float>(35, target[1]));
        const std::optional<synthetic_database_choice> choice = synthetic__last_database_choice();
        ASSERT_TRUE(choice);
        EXPECT_FALSE(choice->index);
        const colour_coordinates grey =
            tristimulus__integrate(on_grid_flat(target[1]), pair.illuminant, pair.observer);
        // The recorded delta E is that of the flat grey at the target's Y, measured against the
        // target.
        EXPECT_NEAR(choice->delta_E, delta_E(grey, target, pair), 1e-4f);
        EXPECT_GT(choice->delta_E, 0.5f);
        const spectral_curve made = synthetic__generate(target, pair.illuminant, pair.observer, 35);
        EXPECT_EQ(made.source_number, synthetic_using_database);
        EXPECT_LT(
            delta_E(tristimulus__integrate(made, pair.illuminant, pair.observer), target, pair),
            0.01f);
    }
}

TEST_F(primaries_database, RandomSmoothCurvesComeBackThroughTheDatabaseMethod) {
    // start leaves Using Database as the current method when the database holds curves.
    start();
    ASSERT_EQ(synthetic__current_method(), synthetic_using_database);
    ASSERT_GT(synthetic__database_size(), 0u);
    std::mt19937 random(20261212);
    expect_smooth_curves_come_back(random, synthetic_using_database);
}

// The shipped files are what the library itself writes for those colours: rewritten by the
// library, every byte after the header's texts is the same.
TEST(ShippedPrimaries, AreMeasuredReflectancesInTheLibrarysOwnFileForm) {
    for (const shipped_file& file : shipped_files) {
        SCOPED_TRACE(file.name);
        // Read straight from the shipped resources rather than a user's directory, so this test
        // needs no fixture.
        const std::string path =
            QUASPECT_RESOURCE_DIR
            "/Corvantix Quaspect XYZ to RGB/Quaspect_Global/ColTools.res/SynthCrv.res/"
            "Primaries.res/" +
            std::string(file.name);
        std::optional<colour_set> shipped = colour_set__read(path);
        ASSERT_TRUE(shipped);
        ASSERT_EQ(colour_set__count(*shipped), file.count);
        const colour_set_entry& first = *colour_set__first(*shipped);
        const colour_set_entry& last = shipped->entries.back();
        EXPECT_EQ(first.value.name, file.first);
        EXPECT_EQ(last.value.name, file.last);
        EXPECT_EQ(first.value.curve.data.front(), file.first_value);
        EXPECT_EQ(last.value.curve.data.front(), file.last_value);
        for (const colour_set_entry& entry : shipped->entries) {
            SCOPED_TRACE(*entry.value.name);
            // Each entry is a measured, bandpass-corrected reflectance within 0 to 100 %. It has
            // 81 points from 380 nm every 5 nm, up to 780 nm.
            EXPECT_EQ(entry.value.kind, colour_reflectance);
            EXPECT_EQ(entry.value.curve.points(), 81);
            EXPECT_EQ(entry.value.curve.first_wavelength, 380);
            EXPECT_EQ(entry.value.curve.wavelength_step_size, 5);
            EXPECT_EQ(entry.value.curve.source_kind, curve_source_measured);
            EXPECT_TRUE(entry.value.curve.bandpass_corrected);
            EXPECT_TRUE(colour__curve_within_given_limits(entry.value.curve, 0.0f, 100.0f));
        }

        const std::string original = read_file(path);
        const fs::path copy = quaspect_test::home() / "copy.col";
        // Writing back the set that was read must reproduce every byte after the two texts.
        ASSERT_TRUE(colour_set__write(*shipped, copy.string()));
        const std::string rewritten = read_file(copy);
        // Magic, version, the description and the last-saved text (which the rewrite renews).
        const auto texts_end = [](const std::string& bytes) {
            // Skips the 8-byte magic and version, then two texts, each a 4-byte big-endian length
            // followed by that many bytes.
            std::size_t at = 8;
            for (int text = 0; text < 2; ++text) {
                const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
                at += 4 + ((std::size_t{p[0]} << 24) | (std::size_t{p[1]} << 16) |
                           (std::size_t{p[2]} << 8) | p[3]);
            }
            return at;
        };
        // The magic and version must match as well. The texts between are skipped, since the
        // last-saved text changes on rewrite.
        EXPECT_EQ(original.substr(0, 8), rewritten.substr(0, 8));
        EXPECT_EQ(original.substr(texts_end(original)), rewritten.substr(texts_end(rewritten)));
    }
}

} // namespace
