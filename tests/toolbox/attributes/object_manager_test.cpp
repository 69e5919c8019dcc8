/*
 * Tests C_object_manager and C_managed_object. The manager keeps managed objects both in insertion
 * order and in a name index, and each object carries a name, a hidden flag and a modification
 * time. Objects are added by reference and then report their manager. Lookups and walks accept
 * names in any case, while is_default compares exactly. The tests cover clashes, removing and
 * detaching, walks that include or skip hidden objects, the default object's rules, renaming,
 * keeping the default in default.txt inside the manager's directory, and the object's compact and
 * stream forms.
 */
#include "tests/support/test_home.h"
#include "toolbox/attributes/attribute_text.h"
#include "toolbox/attributes/exceptions.h"
#include "toolbox/attributes/object_manager.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>

namespace {

// Three free objects named A, B, C (upper case, as owners keep names meant to be found).
struct Objects {
    // A fixed array keeps the objects' addresses stable, since the manager is given them by
    // reference and the tests compare addresses.
    std::array<C_managed_object, 3> items;
    Objects() {
        const char* names[] = {"A", "B", "C"};
        for (std::size_t i = 0; i < items.size(); ++i)
            items[i].set_name(names[i], false);
    }
};

// dump_order writes one "index = i, key = K" line per object in order, followed by an empty line.
std::string order(const C_object_manager& manager) {
    std::ostringstream out;
    manager.dump_order(out);
    return out.str();
}

TEST(ObjectManager, AddFindRemoveKeepOrderAndIndexInStep) {
    Objects o;
    C_object_manager manager;
    for (auto& object : o.items)
        manager.add(object);
    EXPECT_EQ(o.items[1].manager(), &manager);

    // A clash leaves the manager as it was.
    C_managed_object twin;
    // twin is a different object with the same name as B, so adding it clashes in the name index.
    twin.set_name("B", false);
    try {
        manager.add(twin);
        FAIL();
    } catch (const E_object_already_exists& e) {
        EXPECT_EQ(e.text(), "B");
    }
    EXPECT_EQ(manager.count(true), 3u);
    EXPECT_EQ(twin.manager(), nullptr);
    // Removing the twin (same name, other object) must not take B out.
    manager.remove(twin, true);
    EXPECT_TRUE(manager.holds(o.items[1]));

    manager.remove(o.items[0], true);
    // After A is removed the positions renumber, so B moves to index 0. dump_keys lists the same
    // pairs in key order with the fields swapped.
    EXPECT_EQ(order(manager), "index = 0, key = B\nindex = 1, key = C\n\n");
    std::ostringstream keys;
    manager.dump_keys(keys);
    EXPECT_EQ(keys.str(), "key = B, index = 0\nkey = C, index = 1\n\n");
    EXPECT_EQ(&manager.find("b", false), &o.items[1]);
    EXPECT_EQ(&manager.find("c", false), &o.items[2]);
    // Removal neither deletes nor unlinks.
    EXPECT_EQ(o.items[0].manager(), &manager);
    // A's name is gone from the index, so find with raising on gives E_object_not_managed carrying
    // the name exactly as asked.
    EXPECT_FALSE(manager.contains("a"));
    try {
        manager.find("a", true);
        FAIL();
    } catch (const E_object_not_managed& e) {
        EXPECT_EQ(e.text(), "a");
    }
}

TEST(ObjectManager, HiddenObjectsAndWalks) {
    Objects o;
    C_object_manager manager;
    // On an empty manager, first and find raise, while contains and is_first answer false.
    EXPECT_THROW(manager.first(true), E_object_not_managed);
    EXPECT_THROW(manager.find("A", true), E_object_not_managed);
    EXPECT_FALSE(manager.contains("A"));
    EXPECT_FALSE(manager.is_first("A", true));
    for (auto& object : o.items)
        manager.add(object);
    o.items[0].hide();
    o.items[2].hide();

    // With A and C hidden, a false flag walks only B, while true includes every object.
    EXPECT_EQ(manager.count(false), 1u);
    EXPECT_EQ(manager.count(true), 3u);
    EXPECT_EQ(&manager.first(false), &o.items[1]);
    EXPECT_EQ(&manager.first(true), &o.items[0]);
    EXPECT_EQ(&manager.last(false), &o.items[1]);
    EXPECT_EQ(&manager.last(true), &o.items[2]);
    EXPECT_TRUE(manager.is_first("B", false));
    EXPECT_TRUE(manager.is_last("C", true));
    // next and previous accept either a name in any case or the object itself.
    EXPECT_EQ(&manager.next("a", true), &o.items[1]);
    EXPECT_EQ(&manager.previous(o.items[2], true), &o.items[1]);
    // Walking past either end raises instead of running off the sequence.
    EXPECT_THROW(manager.next("B", false), E_object_not_managed);
    EXPECT_THROW(manager.previous("B", false), E_object_not_managed);
    EXPECT_THROW(manager.previous("A", true), E_object_not_managed);
    // An unknown starting name raises the same exception as walking off an end.
    EXPECT_THROW(manager.next("nobody", true), E_object_not_managed);
    try {
        // A visible-only lookup of a hidden object raises E_object_is_hidden rather than
        // not-managed, which tells the two cases apart.
        manager.find("a", false);
        FAIL();
    } catch (const E_object_is_hidden& e) {
        EXPECT_EQ(e.text(), "a");
    }
    EXPECT_EQ(&manager.find("a", true), &o.items[0]);
}

TEST(ObjectManager, DefaultRules) {
    Objects o;
    C_object_manager manager;
    for (auto& object : o.items)
        manager.add(object);
    o.items[0].hide();
    EXPECT_FALSE(manager.has_default());
    // Without a default the first object counts, hidden or not.
    EXPECT_EQ(&manager.default_or_first(), &o.items[0]);

    // make_default goes through the object to its manager, which is why a free object below cannot
    // become the default.
    o.items[2].make_default();
    EXPECT_TRUE(o.items[2].is_default());
    EXPECT_TRUE(manager.is_default("C"));
    EXPECT_FALSE(manager.is_default("c")); // exact comparison
    // set_default with a name the manager does not hold raises E_object_not_managed.
    EXPECT_THROW(manager.set_default("nobody"), E_object_not_managed);
    EXPECT_EQ(&manager.default_or_first(), &o.items[2]);

    // Detaching the default clears it: the caller may free the object at once, and no later
    // question reads through it (a read of the freed object fails under AddressSanitizer).
    auto* detached = new C_managed_object;
    detached->set_name("D", false);
    manager.add(*detached);
    detached->make_default();
    manager.detach(*detached);
    delete detached;
    EXPECT_FALSE(manager.has_default());
    EXPECT_FALSE(manager.is_default("D"));
    EXPECT_EQ(&manager.default_or_first(), &o.items[0]);
    // Detaching another object leaves the default alone.
    o.items[2].make_default();
    manager.detach(o.items[1]);
    EXPECT_TRUE(manager.is_default("C"));
    // B is added back, and removing the default object C then clears the default just as detaching
    // did.
    manager.add(o.items[1]);
    manager.remove(o.items[2], true);
    EXPECT_FALSE(manager.has_default());

    // An empty name clears the default that "b" just set.
    manager.set_default("b");
    manager.set_default("");
    EXPECT_FALSE(manager.has_default());

    C_managed_object free_object;
    EXPECT_THROW(free_object.make_default(), E_object_not_managed);
    EXPECT_THROW((void)free_object.is_default(), E_object_not_managed);
}

TEST(ObjectManager, RenameMovesTheIndexEntry) {
    Objects o;
    C_object_manager manager;
    for (auto& object : o.items)
        manager.add(object);
    o.items[1].set_modified(1);
    // rename takes the object, its current name in any case, and the new name. The stored name is
    // upper case, the modification time is touched, and the object keeps its place in the order,
    // so next after A is now ZED.
    manager.rename(o.items[1], "b", "zed");
    EXPECT_EQ(o.items[1].name(), "ZED");
    EXPECT_GT(o.items[1].modified(), 1u);
    EXPECT_EQ(&manager.find("Zed", false), &o.items[1]);
    EXPECT_EQ(&manager.next("a", false), &o.items[1]);
    EXPECT_FALSE(manager.contains("B"));
    // Renaming onto a name another object already files raises E_object_already_exists.
    EXPECT_THROW(manager.rename(o.items[0], "A", "c"), E_object_already_exists);
    // An old name that does not file this object changes nothing.
    manager.rename(o.items[0], "C", "q");
    EXPECT_EQ(o.items[0].name(), "A");
    EXPECT_EQ(o.items[2].name(), "C");
}

TEST(ObjectManager, DefaultIsRememberedInDefaultTxt) {
    const std::string directory = (quaspect_test::home() / "managed" / "deep").string();
    const auto path = quaspect_test::home() / "managed" / "deep" / "default.txt";
    Objects o;
    {
        // The manager creates the missing "managed/deep" directories and writes default.txt there
        // when set_default is called.
        C_object_manager manager(directory); // creates the missing directories
        for (auto& object : o.items)
            manager.add(object);
        manager.set_default("b");
        // "[DEFAULT]" padded to 20 characters, then the quoted name padded to 40 (3 + 37) and
        // CRLF.
        EXPECT_EQ(quaspect_test::read_file(path),
                  "[DEFAULT]" + std::string(11, ' ') + "\"B\"" + std::string(37, ' ') + "\r\n");
    }
    {
        C_object_manager manager(directory);
        for (auto& object : o.items)
            manager.add(object);
        manager.load_default();
        EXPECT_TRUE(manager.is_default("B"));

        manager.set_default("");
        // Clearing with "" writes the quoted NONE SET, 10 characters plus 30 spaces, which is
        // again 40.
        EXPECT_EQ(quaspect_test::read_file(path), "[DEFAULT]" + std::string(11, ' ') +
                                                      "\"NONE SET\"" + std::string(30, ' ') +
                                                      "\r\n");
        manager.set_default("A");
        // A null name also clears the default, so load_default afterwards finds none.
        manager.set_default(nullptr);
        manager.load_default();
        EXPECT_FALSE(manager.has_default());
    }
    {
        // A file naming an object that is not managed clears the default.
        C_object_manager manager(directory);
        manager.add(o.items[0]);
        manager.set_default("A");
        // The file names GONE, which this manager does not hold, so loading it clears the default
        // set just before.
        quaspect_test::write_file(path, "[DEFAULT] \"GONE\"\r\n");
        manager.load_default();
        EXPECT_FALSE(manager.has_default());
    }
}

TEST(ObjectManager, DirectoryThatCannotBeMadeRaises) {
    // A regular file stands where a directory is needed, so creating "sub" beneath it fails. The
    // exception carries the full directory path.
    const auto blocker = quaspect_test::home() / "file";
    quaspect_test::write_file(blocker, "not a directory");
    const std::string directory = (blocker / "sub").string();
    try {
        C_object_manager manager(directory);
        FAIL();
    } catch (const E_unable_to_create_directory& e) {
        EXPECT_EQ(e.text(), directory);
    }
}

// A new object is named "<Unknown>" and is visible. Its modification time changes only when the
// hidden flag actually changes, so the second hide leaves the time at 10.
TEST(ManagedObject, HidingTouchesOnlyOnChange) {
    C_managed_object object;
    EXPECT_EQ(object.name(), "<Unknown>");
    EXPECT_FALSE(object.is_hidden());
    object.set_modified(10);
    object.hide();
    EXPECT_TRUE(object.is_hidden());
    EXPECT_GT(object.modified(), 10u);
    object.set_modified(10);
    object.hide();
    EXPECT_EQ(object.modified(), 10u);
    object.unhide();
    EXPECT_FALSE(object.is_hidden());
    EXPECT_GT(object.modified(), 10u);

    // A class that refuses hiding.
    struct Locked : C_managed_object {
        // can_hide returning false makes hide raise E_attribute_is_locked with the text "hidden"
        // and leaves the flag unset.
        bool can_hide() const override { return false; }
    } locked;
    try {
        locked.hide();
        FAIL();
    } catch (const E_attribute_is_locked& e) {
        EXPECT_EQ(e.text(), "hidden");
    }
    EXPECT_FALSE(locked.is_hidden());
}

TEST(ManagedObject, CompactAndStreamForms) {
    C_managed_object object;
    object.hide();
    object.set_modified(1234);
    // The compact form is a hidden brace group, then a modified brace group.
    EXPECT_EQ(object.encode(), "{1}{1234}");

    C_managed_object decoded;
    decoded.hide();
    decoded.set_modified(1);
    // Decoding from 0 skips the leading 'x' and reads both groups. It returns 8, the index just
    // past the second '}'.
    EXPECT_EQ(decoded.decode("x{0}{99}rest", 0), 8u);
    EXPECT_FALSE(decoded.is_hidden());
    EXPECT_EQ(decoded.modified(), 99u);

    // Without groups: visible and modified now.
    decoded.hide();
    decoded.set_modified(1);
    // With no groups, decode returns 0 and resets the object to visible and modified now, not to
    // its previous state.
    EXPECT_EQ(decoded.decode("none", 0), 0u);
    EXPECT_FALSE(decoded.is_hidden());
    EXPECT_NEAR(static_cast<double>(decoded.modified()), static_cast<double>(attribute_text__now()),
                5);

    std::ostringstream out;
    out << object;
    // The stream form writes a [HIDDEN] and a [MODIFIED] line, each followed by a // comment. Only
    // the start is compared because the time comment follows.
    EXPECT_EQ(out.str().rfind("[HIDDEN]1 // TRUE\n[MODIFIED]1234 // ", 0), 0u) << out.str();
    std::istringstream in(out.str());
    C_managed_object read;
    in >> read;
    EXPECT_TRUE(read.is_hidden());
    EXPECT_EQ(read.modified(), 1234u);

    std::istringstream wrong("[MODIFIED]5\n");
    // A stream starting at [MODIFIED] lacks the expected [HIDDEN] line, and reading it raises
    // E_unexpected_end_of_file.
    EXPECT_THROW(wrong >> read, E_unexpected_end_of_file);
}

} // namespace
