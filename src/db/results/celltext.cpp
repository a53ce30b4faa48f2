#include "db/results/celltext.h"

#include <QByteArray>

namespace celltext {

namespace {

QString number(const engine::Value& value)
{
    return value.type == engine::ValueType::Integer ? QString::number(value.integer)
                                                    : QString::number(value.real, 'g', 15);
}

QString fromUtf8(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// The first shownBytes bytes of text, ending before a character that would be cut.
std::string_view startOf(std::string_view text)
{
    std::size_t end = shownBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace

bool isNumber(engine::ValueType type)
{
    return type == engine::ValueType::Integer || type == engine::ValueType::Real
        || type == engine::ValueType::Decimal;
}

QString shown(const engine::Value& value)
{
    switch (value.type) {
    case engine::ValueType::Blob:
        return QStringLiteral("(BLOB, %1 bytes)").arg(value.bytes.size());
    case engine::ValueType::Text:
        if (value.bytes.size() > shownBytes)
            return fromUtf8(startOf(value.bytes)) + QChar(0x2026);
        return fromUtf8(value.bytes);
    default:
        return whole(value);
    }
}

QString whole(const engine::Value& value)
{
    switch (value.type) {
    case engine::ValueType::Null:
        return QString();
    case engine::ValueType::Integer:
    case engine::ValueType::Real:
        return number(value);
    case engine::ValueType::Text:
    case engine::ValueType::Decimal:
        return fromUtf8(value.bytes);
    case engine::ValueType::Blob:
        return QString::fromLatin1(
            QByteArray::fromRawData(value.bytes.data(), qsizetype(value.bytes.size())).toHex());
    }
    return QString();
}

} // namespace celltext
