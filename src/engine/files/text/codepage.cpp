#include "engine/files/text/codepage.h"

#include "engine/error.h"
#include "engine/sql/quotedvalue.h"

#include <iconv.h>

#include <array>
#include <map>
#include <mutex>

namespace engine::files {

namespace {

// The UTF-8 form of one byte in the code page; empty when it defines none.
std::string decodeByte(iconv_t cd, unsigned char byte)
{
    char in[1] = {static_cast<char>(byte)};
    char out[8];
    char* inPtr = in;
    char* outPtr = out;
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
        return {};
    return std::string(out, outPtr);
}

// Length of the UTF-8 sequence that starts at text[i], or 0 when invalid.
inline std::size_t utf8Length(std::string_view text, std::size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t n = 0;
    std::uint32_t min = 0;
    std::uint32_t cp = 0;
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0) {
        n = 2, min = 0x80, cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        n = 3, min = 0x800, cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        n = 4, min = 0x10000, cp = lead & 0x07;
    } else {
        return 0;
    }
    if (i + n > text.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

struct CodePage::Tables {
    std::array<std::string, 256> toUtf8;   // empty: byte undefined
    std::map<std::string, char, std::less<>> fromUtf8; // UTF-8 sequence -> byte
};

std::shared_ptr<const CodePage::Tables> CodePage::makeTables(const std::string& name)
{
    auto tables = std::make_shared<Tables>();
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw Error("unknown code page " + quotedValue(name));
    for (int b = 0; b < 256; ++b) {
        std::string utf8 = decodeByte(cd, static_cast<unsigned char>(b));
        if (!utf8.empty())
            tables->fromUtf8.emplace(utf8, static_cast<char>(b));
        tables->toUtf8[b] = std::move(utf8);
    }
    iconv_close(cd);
    return tables;
}

// The tables of each code page, made once for the process: a folder of
// thousands of files in one code page asks iconv for 256 bytes only once.
std::shared_ptr<const CodePage::Tables> CodePage::tablesOf(const std::string& name)
{
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const Tables>, std::less<>> made;
    const std::lock_guard<std::mutex> lock(mutex);
    const auto found = made.find(name);
    if (found != made.end())
        return found->second;
    return made.emplace(name, makeTables(name)).first->second;
}

CodePage::CodePage(std::string name) : name_(std::move(name)), tables_(tablesOf(name_))
{
}

bool CodePage::toUtf8(std::string_view text, std::string& out) const
{
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c; // ASCII is the same in every code page read here
            continue;
        }
        const std::string& utf8 = tables_->toUtf8[b];
        if (utf8.empty())
            return false;
        out += utf8;
    }
    return true;
}

bool CodePage::fromUtf8(std::string_view text, std::string& out) const
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8Length(text, i);
        if (n == 0)
            return false;
        if (n == 1) {
            out += text[i]; // the code pages read here all keep ASCII as it is
        } else {
            const auto found = tables_->fromUtf8.find(text.substr(i, n));
            if (found == tables_->fromUtf8.end())
                return false;
            out += found->second;
        }
        i += n;
    }
    return true;
}

std::string CodePage::firstRefused(std::string_view text) const
{
    std::string scratch;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 1;
        while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
            ++n;
        if (!fromUtf8(text.substr(i, n), scratch))
            return std::string(text.substr(i, n));
        i += n;
    }
    return {};
}

bool CodePage::isUtf8(std::string_view text)
{
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i; // ASCII, the common case, without the call
            continue;
        }
        const std::size_t n = utf8Length(text, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

} // namespace engine::files
