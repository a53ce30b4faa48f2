#pragma once

#include "engine/files/codepage.h"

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
    std::string name_;
    std::optional<CodePage> page_; // empty for UTF-8
};

// The code page that a header's language-driver byte names; empty when the
// byte names none. Throws Error for a multi-byte code page.
std::string codePageOfDriver(unsigned char driver);

// The code page that a .cpg file's text names ("1251", "ANSI 1251", "UTF-8",
// "CP866"); empty when the text is blank.
std::string codePageOfCpg(std::string_view text);

} // namespace engine::files::dbase
