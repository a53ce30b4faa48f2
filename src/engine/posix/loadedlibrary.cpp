#include "engine/posix/loadedlibrary.h"

#include "engine/error.h"

#include <dlfcn.h>

namespace engine {

LoadedLibrary::LoadedLibrary(const char* name) : name_(name), handle_(dlopen(name, RTLD_NOW | RTLD_LOCAL))
{
    if (!handle_)
        throw Error("cannot load " + name_ + ": " + dlerror());
}

void* LoadedLibrary::address(const char* symbol) const
{
    void* found = dlsym(handle_, symbol);
    if (!found)
        throw Error("cannot load " + name_ + ": it has no " + symbol);
    return found;
}

} // namespace engine
