#include "db/widgets/fontconfigload.h"

#include <dlfcn.h>
#include <langinfo.h>
#include <strings.h>

#include <clocale>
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

FontConfigLoad::FontConfigLoad()
{
    const FcInitFunction fcInit = qtsFcInit();
    // The locale QCoreApplication sets, set before the thread starts, so that
    // fontconfig reads its files in the locale it would have read them in.
    // Where that locale is not UTF-8, QCoreApplication changes it while it
    // starts, so fontconfig is left to load in Qt's own time.
    if (!fcInit || !std::setlocale(LC_ALL, "") || !isUtf8(nl_langinfo(CODESET))) {
        loaded_ = true;
        return;
    }
    try {
        thread_ = std::thread([this, fcInit] {
            fcInit();
            loaded_.store(true, std::memory_order_release);
            loaded_.notify_one();
        });
    } catch (const std::system_error&) {
        loaded_ = true; // no thread: Qt loads fontconfig itself when it first needs a font
    }
}

FontConfigLoad::~FontConfigLoad()
{
    if (thread_.joinable())
        thread_.join();
}

// Waits for the load itself rather than for the thread's end, which comes
// a while after.
void FontConfigLoad::wait() const
{
    loaded_.wait(false, std::memory_order_acquire);
}
