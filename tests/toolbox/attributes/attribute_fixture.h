#pragma once

#include "toolbox/attributes/attribute_list.h"

#include <cstdint>

namespace attribute_fixture {

// A list holding every value kind, with a list value that itself nests a list, comments and
// property words, one hidden attribute, and texts full of brackets, braces and quotes that the
// compact reader must not mistake for structure.
inline C_attribute_list every_kind() {
    C_attribute_list inner;
    inner.add_attribute("Depth", C_attribute_value(std::int32_t{2}), "innermost", 0);
    inner.add_attribute("note", C_attribute_value("a ] b } c [ d { e"), "", 7);

    C_attribute_list middle;
    middle.add_attribute("Gloss", C_attribute_value(0.5f), "{braced}", 1);
    middle.add_attribute("Inner", C_attribute_value(inner), "[bracketed]", 2);

    C_attribute_list list;
    list.add_attribute("Flag", C_attribute_value(true), "truth", 2);
    list.add_attribute("Off", C_attribute_value(false), "", 0);
    list.add_attribute("Ratio", C_attribute_value(-1.23456f), "rounded to 3 places", 2);
    list.add_attribute("Count", C_attribute_value(std::int32_t{-42}), "", -1);
    list.add_attribute("Measured", C_attribute_value(C_attribute_value::seconds{1700000000u}), "",
                       2);
    list.add_attribute("Sample name", C_attribute_value("Red \"lacquer\" [12] {x}"),
                       "quoted \"comment\"", 2);
    list.add_attribute("Id", C_attribute_value(std::uint64_t{0x0123456789ABCDEFull}), "", 2);
    list.add_attribute("Nested", C_attribute_value(middle), "", 3);
    list.add_attribute("Empty list", C_attribute_value(C_attribute_list()), "", 0);
    list.add_attribute("Hidden one", C_attribute_value(std::int32_t{5}), "", 0).hide();
    return list;
}

} // namespace attribute_fixture
