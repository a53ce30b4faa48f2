#pragma once

// pxlib's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}

namespace engine::files::paradox {

// The functions of pxlib that the Paradox reader calls. pxlib and the
// libraries it needs (libgsf, GLib's GIO, libxml2) are loaded when the first
// Paradox table is opened, not when the program starts.
struct Pxlib {
    decltype(&::PX_SdnToGregorian) PX_SdnToGregorian;
    decltype(&::PX_delete) PX_delete;
    decltype(&::PX_get_data_alpha) PX_get_data_alpha;
    decltype(&::PX_get_data_bcd) PX_get_data_bcd;
    decltype(&::PX_get_data_byte) PX_get_data_byte;
    decltype(&::PX_get_data_double) PX_get_data_double;
    decltype(&::PX_get_data_long) PX_get_data_long;
    decltype(&::PX_get_data_short) PX_get_data_short;
    decltype(&::PX_get_fields) PX_get_fields;
    decltype(&::PX_get_num_fields) PX_get_num_fields;
    decltype(&::PX_get_recordsize) PX_get_recordsize;
    decltype(&::PX_new3) PX_new3;
    decltype(&::PX_open_fp) PX_open_fp;
};

// pxlib, loaded on the first call; throws engine::Error when it cannot be loaded.
const Pxlib& pxlib();

} // namespace engine::files::paradox
