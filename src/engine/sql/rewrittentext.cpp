#include "engine/sql/rewrittentext.h"

namespace engine {

void RewrittenText::copy(std::string_view typed, std::size_t at, std::size_t length)
{
    pieces_.push_back({text_.size(), length, at, true});
    text_.append(typed.substr(at, length));
}

void RewrittenText::add(std::string_view ours, std::size_t standsFor)
{
    pieces_.push_back({text_.size(), ours.size(), standsFor, false});
    text_.append(ours);
}

std::size_t RewrittenText::typedOffset(std::size_t offset) const
{
    for (const Piece& p : pieces_)
        if (offset < p.at + p.length)
            return p.copied ? p.typed + (offset - p.at) : p.typed;
    if (pieces_.empty())
        return offset;
    const Piece& last = pieces_.back();
    return last.copied ? last.typed + last.length : last.typed;
}

} // namespace engine
