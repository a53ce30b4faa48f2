#pragma once

#include <string>

namespace engine {

// A shared library opened by name when first needed and kept loaded for the
// rest of the program, since what it makes may live until then. Every
// failure throws Error naming the library.
class LoadedLibrary {
public:
    // Opens name (a soname such as "libpq.so.5").
    explicit LoadedLibrary(const char* name);

    // Sets function to the library's symbol; throws when it has none.
    template <typename Function>
    void bind(Function& function, const char* symbol) const
    {
        function = reinterpret_cast<Function>(address(symbol));
    }

private:
    void* address(const char* symbol) const;

    std::string name_;
    void* handle_;
};

} // namespace engine
