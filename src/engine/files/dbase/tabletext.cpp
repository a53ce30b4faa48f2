#include "engine/files/dbase/tabletext.h"

#include "engine/error.h"

#include <algorithm>
#include <cctype>

namespace engine::files::dbase {

namespace {

bool isUtf8Name(const std::string& name)
{
    return name == "UTF-8" || name == "UTF8";
}

std::string upper(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

bool allDigits(std::string_view text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A Windows code page number as an iconv name.
std::string codePageNumber(std::string_view digits)
{
    if (digits == "65001")
        return "UTF-8";
    if (digits == "20866")
        return "KOI8-R";
    if (digits == "21866")
        return "KOI8-U";
    if (digits.size() >= 5 && digits.substr(0, 4) == "8859")
        return "ISO-8859-" + std::string(digits.substr(4));
    return "CP" + std::string(digits);
}

} // namespace

TableText::TableText(const std::string& name) : name_(upper(name))
{
    if (isUtf8Name(name_)) {
        name_ = "UTF-8";
        return;
    }
    page_.emplace(name_);
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        std::string utf8;
        if (!page_->toUtf8(std::string_view(&byte, 1), utf8))
            continue;
        if (utf8.size() > sizeof decoded_[b].bytes)
            throw Error("code page '" + name_ + "' maps byte " + std::to_string(b) +
                        " beyond the Basic Multilingual Plane");
        std::copy(utf8.begin(), utf8.end(), decoded_[b].bytes);
        decoded_[b].length = static_cast<std::uint8_t>(utf8.size());
    }
}

// Writes each byte's UTF-8 form into three bytes of room, then keeps its length.
bool TableText::toUtf8(std::string_view text, std::string& out) const
{
    if (page_) {
        const std::size_t start = out.size();
        out.resize(start + text.size() * 3);
        char* at = out.data() + start;
        for (const char c : text) {
            const Decoded& d = decoded_[static_cast<unsigned char>(c)];
            if (d.length == 0) {
                out.resize(start);
                return false;
            }
            at[0] = d.bytes[0];
            at[1] = d.bytes[1];
            at[2] = d.bytes[2];
            at += d.length;
        }
        out.resize(static_cast<std::size_t>(at - out.data()));
        return true;
    }
    if (!CodePage::isUtf8(text))
        return false;
    out.append(text);
    return true;
}

bool TableText::fromUtf8(std::string_view text, std::string& out) const
{
    if (page_)
        return page_->fromUtf8(text, out);
    if (!CodePage::isUtf8(text))
        return false;
    out.append(text);
    return true;
}

std::string TableText::firstRefused(std::string_view text) const
{
    if (!page_) // UTF-8 refuses only what is not UTF-8
        return CodePage::isUtf8(text) ? std::string() : "invalid UTF-8";
    const std::string refused = page_->firstRefused(text);
    return CodePage::isUtf8(refused) ? refused : "invalid UTF-8";
}

std::string codePageOfDriver(unsigned char driver)
{
    switch (driver) {
    case 0x01: case 0x09: case 0x0B: case 0x0D: case 0x0F: case 0x11: case 0x15: case 0x18:
    case 0x19: case 0x1B:
        return "CP437";
    case 0x02: case 0x0A: case 0x0E: case 0x10: case 0x12: case 0x14: case 0x16: case 0x1A:
    case 0x1D: case 0x25: case 0x37:
        return "CP850";
    case 0x03: case 0x57: case 0x58: case 0x59:
        return "CP1252";
    case 0x04:
        return "MACINTOSH";
    case 0x08: case 0x17: case 0x66:
        return "CP865";
    case 0x1C: case 0x6C:
        return "CP863";
    case 0x1F: case 0x22: case 0x23: case 0x40: case 0x64: case 0x87:
        return "CP852";
    case 0x24:
        return "CP860";
    case 0x26: case 0x65:
        return "CP866";
    case 0x67:
        return "CP861";
    case 0x6A: case 0x86:
        return "CP737";
    case 0x6B: case 0x88:
        return "CP857";
    case 0x7C:
        return "CP874";
    case 0x7D:
        return "CP1255";
    case 0x7E:
        return "CP1256";
    case 0x96:
        return "MAC-CYRILLIC";
    case 0x97:
        return "MAC-CENTRALEUROPE";
    case 0xC8:
        return "CP1250";
    case 0xC9:
        return "CP1251";
    case 0xCA:
        return "CP1254";
    case 0xCB:
        return "CP1253";
    case 0xCC:
        return "CP1257";
    case 0x13: case 0x7B:
        throw Error("code page 932 (Japanese) is a multi-byte code page, which is not supported");
    case 0x4D: case 0x7A:
        throw Error("code page 936 (Chinese) is a multi-byte code page, which is not supported");
    case 0x4E: case 0x79:
        throw Error("code page 949 (Korean) is a multi-byte code page, which is not supported");
    case 0x4F: case 0x78:
        throw Error("code page 950 (Chinese) is a multi-byte code page, which is not supported");
    default:
        return {};
    }
}

std::string codePageOfCpg(std::string_view text)
{
    const auto isBlank = [](unsigned char c) { return std::isspace(c) || c == 0; };
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    const std::string name = upper(text);
    if (name.empty())
        return {};
    if (allDigits(name))
        return codePageNumber(name);
    for (const std::string_view prefix : {"ANSI ", "OEM "})
        if (name.rfind(prefix, 0) == 0 && allDigits(std::string_view(name).substr(prefix.size())))
            return codePageNumber(std::string_view(name).substr(prefix.size()));
    if (name == "UTF8")
        return "UTF-8";
    return name;
}

} // namespace engine::files::dbase
