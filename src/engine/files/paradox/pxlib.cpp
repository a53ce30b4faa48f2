#include "engine/files/paradox/pxlib.h"

#include "engine/posix/loadedlibrary.h"

namespace engine::files::paradox {

namespace {

// pxlib's ABI: Debian's pxlib1 package.
constexpr const char* libraryName = "libpx.so.0";

Pxlib load()
{
    const LoadedLibrary library(libraryName);
    Pxlib functions{};
    library.bind(functions.PX_SdnToGregorian, "PX_SdnToGregorian");
    library.bind(functions.PX_delete, "PX_delete");
    library.bind(functions.PX_get_data_alpha, "PX_get_data_alpha");
    library.bind(functions.PX_get_data_bcd, "PX_get_data_bcd");
    library.bind(functions.PX_get_data_byte, "PX_get_data_byte");
    library.bind(functions.PX_get_data_double, "PX_get_data_double");
    library.bind(functions.PX_get_data_long, "PX_get_data_long");
    library.bind(functions.PX_get_data_short, "PX_get_data_short");
    library.bind(functions.PX_get_fields, "PX_get_fields");
    library.bind(functions.PX_get_num_fields, "PX_get_num_fields");
    library.bind(functions.PX_get_recordsize, "PX_get_recordsize");
    library.bind(functions.PX_new3, "PX_new3");
    library.bind(functions.PX_open_fp, "PX_open_fp");
    return functions;
}

} // namespace

const Pxlib& pxlib()
{
    static const Pxlib functions = load();
    return functions;
}

} // namespace engine::files::paradox
