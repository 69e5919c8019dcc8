#pragma once

#include "platform/registrar.h"

#include <vector>

// What the component adds to HKEY_CLASSES_ROOT on registration: both ProgIDs and the class key.
const std::vector<registrar_key>& component__registrar_script();

// The registry description of the component's type library.
const type_library_description& component__type_library();
