#include "db/widgets/fontconfigload.h"

#include <fontconfig/fontconfig.h>

#include <clocale>
#include <system_error>

FontConfigLoad::FontConfigLoad()
{
    // The locale QCoreApplication sets, set before the thread starts, so that
    // fontconfig reads its files in the locale it would have read them in.
    std::setlocale(LC_ALL, "");
    try {
        thread_ = std::thread([this] {
            FcInit();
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
