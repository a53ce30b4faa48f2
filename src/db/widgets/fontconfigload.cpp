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

// Yields rather than sleeps: the wait is a millisecond or two, and a thread
// that sleeps can take as long again to be woken once the load is done.
void FontConfigLoad::wait() const
{
    while (!loaded_.load(std::memory_order_acquire))
        std::this_thread::yield();
}
