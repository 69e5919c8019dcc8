/*
 * Builds the registrar key tree and the type library description that the module's register and
 * unregister exports hand to the platform registrar.
 */
#include "component/registration.h"

#include "component/image_support_interfaces.h"

namespace {

constexpr const char* class_description = "QUASPECT_image_support Class";
constexpr const char* versioned_prog_id =
    "CorvantixQUASPECT_image_support.QUASPECT_image_support.1";
constexpr const char* prog_id = "CorvantixQUASPECT_image_support.QUASPECT_image_support";

// Fills a registrar_key field by field; subkeys default to none and the removal mode to plain.
registrar_key key(std::string name, std::optional<std::string> default_value,
                  std::vector<registrar_key> subkeys = {},
                  registrar_key::removal mode = registrar_key::removal::plain) {
    registrar_key k;
    k.name = std::move(name);
    k.default_value = std::move(default_value);
    k.subkeys = std::move(subkeys);
    k.mode = mode;
    return k;
}

std::vector<registrar_key> build_script() {
    const std::string clsid = guid_format(CLSID_QUASPECT_image_support);
    const std::string libid = guid_format(LIBID_CORVANTIXQUASPECT_IMAGE_SUPPORTLib);

    // The server key's default is the %MODULE% placeholder, not a path; the module path is passed
    // separately to registrar_register.
    registrar_key server = key("InprocServer32", "%MODULE%");
    // "Both" lets the class be created in either kind of apartment.
    server.values.emplace_back("ThreadingModel", "Both");

    // The shared CLSID key is marked no_remove and has no default value; only the class's own key
    // below it is marked force_remove.
    return {
        key(versioned_prog_id, class_description, {key("CLSID", clsid)}),
        key(prog_id, class_description, {key("CLSID", clsid), key("CurVer", versioned_prog_id)}),
        key("CLSID", std::nullopt,
            {key(clsid, class_description,
                 {key("ProgID", versioned_prog_id), key("VersionIndependentProgID", prog_id),
                  server, key("TypeLib", libid)},
                 registrar_key::removal::force_remove)},
            registrar_key::removal::no_remove),
    };
}

} // namespace

// Built on the first call and kept for the life of the module.
const std::vector<registrar_key>& component__registrar_script() {
    static const std::vector<registrar_key> script = build_script();
    return script;
}

const type_library_description& component__type_library() {
    static const type_library_description library{
        LIBID_CORVANTIXQUASPECT_IMAGE_SUPPORTLib, "1.0",
        "CorvantixQUASPECT_image_support 1.0 Type Library", "409"};
    return library;
}
