#pragma once

#include "engine/files/text/codepage.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine::files::dbase {

// The encoding of a table's texts: an 8-bit code page, or UTF-8 (which a
// .cpg file may name). Conversions are strict, as CodePage's are.
class TableText {
public:
    explicit TableText(const std::string& name); // throws Error for an unknown name

    const std::string& name() const { return name_; }
    bool toUtf8(std::string_view text, std::string& out) const;
    bool fromUtf8(std::string_view text, std::string& out) const;
    // The first character of UTF-8 text that fromUtf8 refuses, for messages.
    std::string firstRefused(std::string_view text) const;

private:
    // The UTF-8 form of each byte, at most 3 bytes long (8-bit code pages
    // map into the Basic Multilingual Plane); length 0 where undefined.
    struct Decoded {
        char bytes[3];
        std::uint8_t length;
    };

    std::string name_;
    std::optional<CodePage> page_; // empty for UTF-8
    std::array<Decoded, 256> decoded_{};
};

// The code page that a header's language-driver byte names; empty when the
// byte names none. Throws Error for a multi-byte code page.
std::string codePageOfDriver(unsigned char driver);

// The code page that a .cpg file's text names ("1251", "ANSI 1251", "UTF-8",
// "CP866"); empty when the text is blank.
std::string codePageOfCpg(std::string_view text);

} // namespace engine::files::dbase
