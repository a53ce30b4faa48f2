#include "db/widgets/fontconfigload.h"

#include <dlfcn.h>
#include <locale.h>
#include <sched.h>

#include <cstdlib>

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

// Owns a pthread_attr_t.
struct ThreadAttributes {
    pthread_attr_t attributes;
    ThreadAttributes() { pthread_attr_init(&attributes); }
    ~ThreadAttributes() { pthread_attr_destroy(&attributes); }
    ThreadAttributes(const ThreadAttributes&) = delete;
    ThreadAttributes& operator=(const ThreadAttributes&) = delete;
};

// Starts the thread on another core than the caller's. A new thread is
// often queued behind its creator on the creator's core and begins only
// when the creator next waits, which here is when the window wants its
// fonts: the load would then follow Qt's start instead of running beside
// it. Where the process may use one core only, the thread goes anywhere.
// Returns whether it narrowed the thread's cores, which `cores` then holds
// all of, for the thread to take back once it runs.
bool placeBeside(pthread_attr_t& attributes, cpu_set_t& cores)
{
    const int current = sched_getcpu();
    if (current < 0 || sched_getaffinity(0, sizeof cores, &cores) != 0 || CPU_COUNT(&cores) < 2)
        return false;
    cpu_set_t others = cores;
    CPU_CLR(current, &others);
    return pthread_attr_setaffinity_np(&attributes, sizeof others, &others) == 0;
}

} // namespace

FontConfigLoad::FontConfigLoad(bool ahead)
{
    if (!ahead)
        return;
    // A program started by a desktop launcher has Qt remove its startup
    // token from the environment while it starts, and fontconfig reads the
    // environment as it loads: the two must not meet.
    const FcInitFunction fcInit = qtsFcInit();
    if (!fcInit || std::getenv("DESKTOP_STARTUP_ID") || std::getenv("XDG_ACTIVATION_TOKEN"))
        return;
    fcInit_ = fcInit;
    ThreadAttributes attributes;
    placed_ = placeBeside(attributes.attributes, cores_);
    // Without a thread, wait() loads it.
    started_ = pthread_create(&thread_, &attributes.attributes, &FontConfigLoad::run, this) == 0;
}

FontConfigLoad::~FontConfigLoad()
{
    if (started_)
        pthread_join(thread_, nullptr);
}

void* FontConfigLoad::run(void* self)
{
    auto* fontConfig = static_cast<FontConfigLoad*>(self);
    // Begun beside the caller, the thread may go anywhere again: on a
    // machine whose other cores are busy it may take the caller's, which
    // waits for it.
    if (fontConfig->placed_)
        pthread_setaffinity_np(pthread_self(), sizeof fontConfig->cores_, &fontConfig->cores_);
    fontConfig->load();
    return nullptr;
}

void FontConfigLoad::load()
{
    if (fcInit_)
        std::call_once(loaded_, [this] { loadInOwnLocale(); });
}

// Fontconfig reads numbers through localeconv, which it adapts to, and
// sorts out only ASCII bytes by class, which every locale Qt runs in (UTF-8,
// or C.UTF-8 where the user's is not) classes as the C locale does: what it
// loads does not depend on the locale. It loads in a C locale of this
// thread's own, so that the process's, which QCoreApplication sets
// meanwhile on its own thread, is neither read nor loaded here.
void FontConfigLoad::loadInOwnLocale()
{
    const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (!c)
        return;
    const locale_t previous = uselocale(c);
    fcInit_();
    uselocale(previous);
    freelocale(c);
}

// The load is the thread's or, where the thread has not begun it yet, this
// caller's: call_once runs it once and holds the other caller until it is
// done. The thread's end, which comes a while after, is not waited for here.
void FontConfigLoad::wait()
{
    load();
}
