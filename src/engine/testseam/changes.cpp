#include "engine/testseam/testseam.h"

namespace engine::testseam {

void Changes::eachChanged(const std::function<void(std::int64_t, const std::string*)>& visit) const
{
    auto d = deleted.begin();
    auto r = replaced.begin();
    while (d != deleted.end() || r != replaced.end()) {
        if (r == replaced.end() || (d != deleted.end() && *d <= r->first)) {
            if (r != replaced.end() && r->first == *d)
                ++r;
            visit(*d++, nullptr);
        } else {
            visit(r->first, &r->second);
            ++r;
        }
    }
}

void Changes::eachAppended(const std::function<void(const std::string&)>& visit) const
{
    for (const std::string& record : appended)
        visit(record);
}

} // namespace engine::testseam
