#include "db/connection/parametermarkers.h"

namespace {

bool isQuote(QChar c)
{
    return c == u'\'' || c == u'"' || c == u'`';
}

bool endsMarkerName(QChar c)
{
    return c == u' ' || c == u',' || c == u';' || c == u')' || c == u'\r' || c == u'\n';
}

} // namespace

qsizetype ParameterMarkers::originalOffset(qsizetype at) const
{
    qsizetype shift = 0; // how much longer the original is up to here
    for (const Rewrite& r : rewrites) {
        if (at < r.at)
            break;
        if (at == r.at)
            return r.original;
        shift = r.original + r.originalLength - (r.at + 1);
    }
    return at + shift;
}

ParameterMarkers rewriteParameterMarkers(const QString& text)
{
    ParameterMarkers result;
    result.text.reserve(text.size());
    bool quoted = false;
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = text.at(i);
        if (isQuote(c)) {
            quoted = !quoted;
        } else if (!quoted && c == u':') {
            if (i + 1 < size && text.at(i + 1) == u':') {
                result.rewrites.append({result.text.size(), i, 2});
                ++result.doubledColons;
                result.text += u':';
                i += 2;
                continue;
            }
            qsizetype end = i + 1;
            while (end < size && !endsMarkerName(text.at(end)))
                ++end;
            result.names.append(text.mid(i + 1, end - i - 1));
            result.rewrites.append({result.text.size(), i, end - i});
            result.text += u'?';
            i = end;
            continue;
        }
        result.text += c;
        ++i;
    }
    return result;
}
