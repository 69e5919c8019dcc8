/*
 * Checks the registry store and the registrar that runs registration scripts against it. Functions
 * in the registry namespace such as set_value and update act on the registry file. A
 * registry::store is an in-memory copy that registry::load fills from that file. The tests cover
 * key names that ignore case, the creation of ancestor keys, subtree deletion by whole path
 * segment, refusal to overwrite a damaged file, whole-state reads and lossless writes across
 * processes, the removal rules of script keys, and parsing of GUID text.
 */
#include "platform/registrar.h"
#include "platform/registry.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(Registry, ValuesPersistInTheFileAndKeyNamesIgnoreCase) {
    // The value contains quotes and backslashes, so the reload proves they survive being written
    // to the file and read back.
    ASSERT_EQ(registry::set_value(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvantix", "CommonDir",
                                  "/opt/quaspect \"resources\"\\x"),
              S_OK);
    ASSERT_EQ(registry::set_value(HKEY_CLASSES_ROOT, "CLSID\\{A}\\InprocServer32", "", "m.so"),
              S_OK);

    // Everything is read back from the file, in a fresh store.
    registry::store reloaded;
    // Loading into a store apart from the one set_value used shows that the values came from the
    // file.
    ASSERT_EQ(registry::load(reloaded), S_OK);
    EXPECT_EQ(reloaded.get_value(HKEY_LOCAL_MACHINE, "software\\CORVANTIX", "commondir"),
              "/opt/quaspect \"resources\"\\x");
    EXPECT_EQ(reloaded.get_value(HKEY_CLASSES_ROOT, "clsid\\{a}\\inprocserver32", ""), "m.so");
    // Creating a key creates its ancestors; the roots are separate.
    EXPECT_TRUE(reloaded.key_exists(HKEY_CLASSES_ROOT, "CLSID\\{A}"));
    // Each root has its own tree, so a key under HKEY_CLASSES_ROOT is not visible under
    // HKEY_LOCAL_MACHINE.
    EXPECT_FALSE(reloaded.key_exists(HKEY_LOCAL_MACHINE, "CLSID"));
    // A key created only as an ancestor has no default value, which reads as std::nullopt rather
    // than an empty string.
    EXPECT_EQ(reloaded.get_value(HKEY_CLASSES_ROOT, "CLSID\\{A}", ""), std::nullopt);
}

TEST(Registry, DeleteTreeRemovesSubkeysButNotSiblingsSharingAPrefix) {
    registry::store s;
    s.set_value(HKEY_CLASSES_ROOT, "CLSID\\{A}\\InprocServer32", "", "a");
    s.set_value(HKEY_CLASSES_ROOT, "CLSID\\{A}\\ProgID\\Deep", "", "b");
    // These two names begin with the text of the deleted key, so a plain prefix match would remove
    // them; deletion must match whole path segments.
    s.set_value(HKEY_CLASSES_ROOT, "CLSID\\{A}x", "", "sibling");
    s.set_value(HKEY_CLASSES_ROOT, "CLSID\\{A}-y\\Sub", "", "sibling");

    // The lower-case path shows that deletion also matches names regardless of case; true reports
    // that something was removed.
    EXPECT_TRUE(s.delete_tree(HKEY_CLASSES_ROOT, "clsid\\{a}"));
    EXPECT_FALSE(s.key_exists(HKEY_CLASSES_ROOT, "CLSID\\{A}"));
    EXPECT_FALSE(s.key_exists(HKEY_CLASSES_ROOT, "CLSID\\{A}\\ProgID\\Deep"));
    EXPECT_TRUE(s.key_exists(HKEY_CLASSES_ROOT, "CLSID"));
    EXPECT_EQ(s.get_value(HKEY_CLASSES_ROOT, "CLSID\\{A}x", ""), "sibling");
    EXPECT_TRUE(s.key_exists(HKEY_CLASSES_ROOT, "CLSID\\{A}-y\\Sub"));
    // Deleting the same key again returns false, because nothing is left to remove.
    EXPECT_FALSE(s.delete_tree(HKEY_CLASSES_ROOT, "CLSID\\{A}"));
    // Subkeys are listed by their own name and in sorted order: "{A}-y" comes before "{A}x"
    // because '-' sorts before 'x'.
    EXPECT_EQ(s.subkeys(HKEY_CLASSES_ROOT, "CLSID"), (std::vector<std::string>{"{A}-y", "{A}x"}));
}

TEST(Registry, ACorruptFileIsReportedAndNeverOverwritten) {
    const auto path = registry::file_path();
    // The last line opens a quoted value and never closes it, which the loader must treat as
    // damage.
    const std::string damaged =
        "; QUASPECT registry\n[HKEY_CLASSES_ROOT\\CLSID]\n@=\"unterminated\n";
    quaspect_test::write_file(path, damaged);

    registry::store s;
    EXPECT_EQ(registry::load(s), REGDB_E_READREGDB);
    // A write loads the file first, so a damaged file makes it fail with the same code instead of
    // saving a store that has lost the file's content.
    EXPECT_EQ(registry::set_value(HKEY_CLASSES_ROOT, "CLSID\\{B}", "", "x"), REGDB_E_READREGDB);
    EXPECT_EQ(quaspect_test::read_file(path), damaged);
}

// A second process rewrites the registry between two complete states while this one reads it:
// every read must see one state whole, never a mixture or a half-written file.
TEST(Registry, ASecondProcessSeesEitherTheOldOrTheNewState) {
    constexpr int values = 40;
    // Each state sets all 40 values to 200 copies of one letter inside a single update, so a
    // reader that sees two letters has seen a partial write.
    auto write_state = [](char letter) {
        return registry::update([letter](registry::store& s) {
            for (int i = 0; i < values; ++i)
                s.set_value(HKEY_CLASSES_ROOT, "State\\" + std::to_string(i), "",
                            std::string(200, letter));
            return true;
        });
    };
    ASSERT_EQ(write_state('A'), S_OK);

    // The child writes 'B' and 'A' in turn, 150 times, and exits with 1 on any failed update; the
    // parent checks this through the exit status.
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        for (int round = 0; round < 150; ++round)
            if (FAILED(write_state(round % 2 ? 'A' : 'B')))
                _exit(1);
        _exit(0);
    }

    int reads = 0, inconsistent = 0;
    // Reads go on while the writer runs, and at least once even if it has already finished; a
    // failed load also counts, since a half-written file would show up as one.
    for (int status = 0; waitpid(writer, &status, WNOHANG) == 0 || reads == 0; ++reads) {
        registry::store s;
        if (FAILED(registry::load(s))) {
            ++inconsistent;
            continue;
        }
        const auto first = s.get_value(HKEY_CLASSES_ROOT, "State\\0", "");
        for (int i = 1; i < values; ++i)
            if (s.get_value(HKEY_CLASSES_ROOT, "State\\" + std::to_string(i), "") != first)
                ++inconsistent;
        // Caps the loop so that the parent stops reading even if the writer keeps running.
        if (reads > 100000)
            break;
    }
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(inconsistent, 0);
}

// Concurrent writers each add their own keys; the lock makes sure no update is lost.
TEST(Registry, ConcurrentUpdatesFromTwoProcessesAreAllKept) {
    // Both processes run the loop below, each under its own top-level key, so a lost update would
    // show up as fewer than 30 subkeys.
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    const std::string who = other == 0 ? "child" : "parent";
    for (int i = 0; i < 30; ++i)
        if (FAILED(registry::set_value(HKEY_CLASSES_ROOT, who + "\\" + std::to_string(i), "", "v")))
            ADD_FAILURE() << "update failed";
    // The child stops here with _exit so that it runs no further test code; only the parent checks
    // the result.
    if (other == 0)
        _exit(0);
    int status = 0;
    waitpid(other, &status, 0);

    registry::store s;
    ASSERT_EQ(registry::load(s), S_OK);
    EXPECT_EQ(s.subkeys(HKEY_CLASSES_ROOT, "child").size(), 30u);
    EXPECT_EQ(s.subkeys(HKEY_CLASSES_ROOT, "parent").size(), 30u);
}

TEST(Registrar, ForceRemoveAndNoRemoveKeysFollowTheirRules) {
    // %MODULE% stands for the module path passed to registrar_register, as the check of the
    // InprocServer32 value shows.
    registrar_key server{"InprocServer32",
                         registrar_key::removal::plain,
                         "%MODULE%",
                         {{"ThreadingModel", "Both"}},
                         {}};
    // A force_remove key loses its old content on registration and is deleted whole on
    // unregistration.
    registrar_key cls{"{C}", registrar_key::removal::force_remove, "Class", {}, {server}};
    registrar_key prog{"Prog.Id",
                       registrar_key::removal::plain,
                       "Class",
                       {},
                       {registrar_key{"CLSID", registrar_key::removal::plain, "{C}", {}, {}}}};
    // The CLSID key is no_remove, so unregistration leaves it and the other classes under it in
    // place; std::nullopt gives it no default value.
    const std::vector<registrar_key> script{
        prog, registrar_key{"CLSID", registrar_key::removal::no_remove, std::nullopt, {}, {cls}}};

    // Leftovers under a ForceRemove key disappear on registration.
    ASSERT_EQ(registry::set_value(HKEY_CLASSES_ROOT, "CLSID\\{C}\\Stale", "", "old"), S_OK);
    ASSERT_EQ(registrar_register(HKEY_CLASSES_ROOT, script, "/lib/m.so"), S_OK);
    EXPECT_FALSE(registry::key_exists(HKEY_CLASSES_ROOT, "CLSID\\{C}\\Stale"));
    EXPECT_EQ(registry::get_value(HKEY_CLASSES_ROOT, "CLSID\\{C}\\InprocServer32"), "/lib/m.so");
    EXPECT_EQ(
        registry::get_value(HKEY_CLASSES_ROOT, "CLSID\\{C}\\InprocServer32", "ThreadingModel"),
        "Both");

    // Someone else's class under CLSID and a value added to the plain key by someone else.
    ASSERT_EQ(registry::set_value(HKEY_CLASSES_ROOT, "CLSID\\{Other}", "", "other"), S_OK);
    ASSERT_EQ(registry::set_value(HKEY_CLASSES_ROOT, "CLSID\\{C}\\Added", "", "x"), S_OK);
    ASSERT_EQ(registry::set_value(HKEY_CLASSES_ROOT, "Prog.Id", "Foreign", "keep"), S_OK);

    ASSERT_EQ(registrar_unregister(HKEY_CLASSES_ROOT, script), S_OK);
    // The force-removed class key goes with everything under it, including the Added subkey that
    // the script never wrote.
    EXPECT_FALSE(registry::key_exists(HKEY_CLASSES_ROOT, "CLSID\\{C}"));
    EXPECT_TRUE(registry::key_exists(HKEY_CLASSES_ROOT, "CLSID"));
    EXPECT_TRUE(registry::key_exists(HKEY_CLASSES_ROOT, "CLSID\\{Other}"));
    // The plain key keeps what the script did not add, and only that.
    EXPECT_EQ(registry::get_value(HKEY_CLASSES_ROOT, "Prog.Id", "Foreign"), "keep");
    // The script's default value and its CLSID subkey are gone, while Prog.Id itself remains
    // because it still holds the foreign value.
    EXPECT_EQ(registry::get_value(HKEY_CLASSES_ROOT, "Prog.Id"), std::nullopt);
    EXPECT_FALSE(registry::key_exists(HKEY_CLASSES_ROOT, "Prog.Id\\CLSID"));
}

TEST(Guid, ParsesAndFormatsAndRejectsMalformedText) {
    // Lower-case hex parses to the same GUID as upper case, and formatting writes upper case
    // inside braces.
    const auto g = guid_parse("{0bcab4a9-7617-432c-b671-c664d4ba4649}");
    ASSERT_TRUE(g);
    EXPECT_EQ(*g, make_guid("{0BCAB4A9-7617-432C-B671-C664D4BA4649}"));
    EXPECT_EQ(guid_format(*g), "{0BCAB4A9-7617-432C-B671-C664D4BA4649}");
    // The first group becomes Data1 as a number; Data4 holds the last eight bytes in text order
    // and starts with 0xB6, taken from "B671".
    EXPECT_EQ(g->Data1, 0x0BCAB4A9u);
    EXPECT_EQ(g->Data4[0], 0xB6);
    // Rejected inputs: empty text, a last group one digit short, missing braces, a wrong separator
    // and a non-hex digit.
    for (const char* bad :
         {"", "{0BCAB4A9-7617-432C-B671-C664D4BA464}", "0BCAB4A9-7617-432C-B671-C664D4BA4649",
          "{0BCAB4A9+7617-432C-B671-C664D4BA4649}", "{0BCAB4A9-7617-432C-B671-C664D4BA464G}"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(guid_parse(bad));
    }
}

} // namespace
