#include "engine/definition.h"

namespace engine {

Definition Definition::mergedWith(const Parameters& overrides) const
{
    Definition merged = *this;
    for (const auto& [name, value] : overrides.entries())
        if (merged.parameters.has(name))
            merged.parameters.set(name, value);
    return merged;
}

} // namespace engine
