#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace engine::files {

// Converts text between one 8-bit code page (an iconv name such as "CP1251"
// or "CP866") and UTF-8, strictly: a byte or character that has no
// counterpart is a failure, never replaced.
class CodePage {
public:
    explicit CodePage(std::string name); // throws Error for an unknown code page

    const std::string& name() const { return name_; }

    // Appends the UTF-8 form of text to out; false when text holds a byte
    // that the code page does not define.
    bool toUtf8(std::string_view text, std::string& out) const;
    // Appends the code page's form of UTF-8 text to out; false when text is
    // not valid UTF-8 or holds a character that the code page cannot hold.
    bool fromUtf8(std::string_view text, std::string& out) const;
    // The first character of UTF-8 text that fromUtf8 refuses (its bytes,
    // which are not UTF-8 where the text is not); empty when none is.
    std::string firstRefused(std::string_view text) const;

    // Whether text is valid UTF-8.
    static bool isUtf8(std::string_view text);
    // Whether text is all 7-bit ASCII, which reads the same in every code
    // page handled here and needs no conversion.
    static bool isAscii(std::string_view text)
    {
        // Eight bytes at a time, then the rest one by one.
        constexpr std::uint64_t highBits = 0x8080808080808080;
        const char* at = text.data();
        std::size_t n = text.size();
        for (; n >= 8; at += 8, n -= 8) {
            std::uint64_t word;
            std::memcpy(&word, at, sizeof word);
            if (word & highBits)
                return false;
        }
        for (; n > 0; ++at, --n)
            if (static_cast<unsigned char>(*at) >= 0x80)
                return false;
        return true;
    }

private:
    struct Tables;
    static std::shared_ptr<const Tables> tablesOf(const std::string& name);
    static std::shared_ptr<const Tables> makeTables(const std::string& name);

    std::string name_;
    std::shared_ptr<const Tables> tables_;
};

} // namespace engine::files
