#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A statement text rewritten from the one typed: pieces copied from the
// typed text and pieces of our own, each of which stands for a place in
// the typed text, so that a place the engine names in the rewritten text
// can be told in the typed one.
class RewrittenText {
public:
    // Appends typed.substr(at, length), copied.
    void copy(std::string_view typed, std::size_t at, std::size_t length);
    // Appends text of our own that stands for offset `standsFor` of the typed text.
    void add(std::string_view ours, std::size_t standsFor);

    const std::string& text() const { return text_; }
    // The offset in the typed text of byte `offset` of the rewritten one: the
    // byte it was copied from, or the place that our text there stands for.
    // An offset past the end stands for the end of the last piece.
    std::size_t typedOffset(std::size_t offset) const;

private:
    struct Piece {
        std::size_t at;     // in the rewritten text
        std::size_t length;
        std::size_t typed;  // where it starts in the typed text, or what it stands for
        bool copied;
    };

    std::string text_;
    std::vector<Piece> pieces_;
};

} // namespace engine
