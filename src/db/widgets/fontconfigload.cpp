#include "db/widgets/fontconfigload.h"

#include <dlfcn.h>
#include <langinfo.h>
#include <strings.h>

#include <clocale>
#include <cstdlib>
#include <system_error>

namespace {

using FcInitFunction = int (*)();

// The FcInit of the fontconfig that Qt's font database uses, which its
// library brought into the process; null where Qt uses none. Looked up
// rather than linked, so that the program's own libraries do not come
// before Qt's in every symbol lookup of the dynamic linker.
FcInitFunction qtsFcInit()
{
    return reinterpret_cast<FcInitFunction>(dlsym(RTLD_DEFAULT, "FcInit"));
}

bool isUtf8(const char* codeset)
{
    return strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0;
}

} // namespace

FontConfigLoad::FontConfigLoad(bool ahead)
{
    if (!ahead)
        return;
    // The locale QCoreApplication sets, set before the thread starts, so that
    // fontconfig reads its files in the locale it would have read them in.
    // Where that locale is not UTF-8, QCoreApplication changes it while it
    // starts, so fontconfig is left to load in Qt's own time.
    // A program started by a desktop launcher has Qt remove its startup
    // token from the environment while it starts, and fontconfig reads the
    // environment as it loads: the two must not meet.
    const FcInitFunction fcInit = qtsFcInit();
    if (!fcInit || std::getenv("DESKTOP_STARTUP_ID") || std::getenv("XDG_ACTIVATION_TOKEN")
        || !std::setlocale(LC_ALL, "") || !isUtf8(nl_langinfo(CODESET)))
        return;
    fcInit_ = fcInit;
    try {
        thread_ = std::thread([this] { load(); });
    } catch (const std::system_error&) {
        // No thread: wait() loads it.
    }
}

FontConfigLoad::~FontConfigLoad()
{
    if (thread_.joinable())
        thread_.join();
}

void FontConfigLoad::load()
{
    if (fcInit_)
        std::call_once(loaded_, fcInit_);
}

// The load is the thread's or, where the thread has not begun it yet, this
// caller's: call_once runs it once and holds the other caller until it is
// done. The thread's end, which comes a while after, is not waited for here.
void FontConfigLoad::wait()
{
    load();
}
