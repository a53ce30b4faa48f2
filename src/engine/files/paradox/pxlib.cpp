#include "engine/files/paradox/pxlib.h"

#include "engine/error.h"

#include <dlfcn.h>

#include <string>

namespace engine::files::paradox {

namespace {

// pxlib's ABI: Debian's pxlib1 package.
constexpr const char* libraryName = "libpx.so.0";

template <typename Function>
void bind(void* library, Function& function, const char* name)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function)
        throw Error(std::string("cannot load ") + libraryName + ": it has no " + name);
}

Pxlib load()
{
    void* library = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw Error(std::string("cannot load ") + libraryName + ": " + dlerror());
    // Kept loaded for the rest of the program: documents it opened may live until then.
    Pxlib functions{};
    bind(library, functions.PX_SdnToGregorian, "PX_SdnToGregorian");
    bind(library, functions.PX_delete, "PX_delete");
    bind(library, functions.PX_get_data_alpha, "PX_get_data_alpha");
    bind(library, functions.PX_get_data_bcd, "PX_get_data_bcd");
    bind(library, functions.PX_get_data_byte, "PX_get_data_byte");
    bind(library, functions.PX_get_data_double, "PX_get_data_double");
    bind(library, functions.PX_get_data_long, "PX_get_data_long");
    bind(library, functions.PX_get_data_short, "PX_get_data_short");
    bind(library, functions.PX_get_fields, "PX_get_fields");
    bind(library, functions.PX_get_num_fields, "PX_get_num_fields");
    bind(library, functions.PX_get_recordsize, "PX_get_recordsize");
    bind(library, functions.PX_new3, "PX_new3");
    bind(library, functions.PX_open_fp, "PX_open_fp");
    return functions;
}

} // namespace

const Pxlib& pxlib()
{
    static const Pxlib functions = load();
    return functions;
}

} // namespace engine::files::paradox
