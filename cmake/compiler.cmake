add_compile_options(-Wall -Wextra -Wpedantic -Wshadow)
if(QUASPECT_WERROR)
    add_compile_options(-Werror)
endif()
if(QUASPECT_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
# Modules refuse undefined symbols at link time rather than at dlopen time.
if(NOT QUASPECT_SANITIZE)
    string(APPEND CMAKE_SHARED_LINKER_FLAGS " -Wl,--no-undefined")
endif()
