#pragma once

#include <pthread.h>
#include <sched.h>

#include <mutex>

// Has fontconfig read its configuration and font list (FcInit: every file
// under /etc/fonts, a few milliseconds) on a thread of its own, so that it
// happens while Qt starts; Qt's font database finds it done and goes on from
// there. Made before the application object, waited for before anything
// draws text: fontconfig must not be loaded twice at once, so nothing else
// may call it in between.
class FontConfigLoad {
public:
    // Loads nothing ahead unless `ahead`: a program that may end before its
    // window exists does not load what only Qt's font database would free.
    explicit FontConfigLoad(bool ahead);
    ~FontConfigLoad();
    FontConfigLoad(const FontConfigLoad&) = delete;
    FontConfigLoad& operator=(const FontConfigLoad&) = delete;

    // Returns once fontconfig is loaded (or failed to load, which Qt then
    // meets in its own call as it would have without this); loads it here
    // when the thread has not begun to, as on a machine with no core free.
    void wait();

private:
    static void* run(void* self);
    void load();
    void loadInOwnLocale();

    int (*fcInit_)() = nullptr;
    std::once_flag loaded_;
    pthread_t thread_{};
    bool started_ = false;
    cpu_set_t cores_{};
    bool placed_ = false;
};
