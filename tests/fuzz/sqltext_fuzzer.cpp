// Feeds arbitrary editor text through the statement-text path (line
// splitting, the engine's text, the "select" probe, parameter-marker
// rewriting) and checks what must hold for any text, not only that nothing
// crashes. A broken invariant aborts, which libFuzzer reports as a crash.

#include "db/connection/parametermarkers.h"
#include "db/connection/sqltext.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// The input is UTF-8 text, so that seeds and the fuzzer's tokens stay
// readable; one that starts with a NUL byte is raw UTF-16 after it, which
// reaches lone surrogates and every code unit.
QString textOf(const uint8_t* data, size_t size)
{
    if (size == 0 || data[0] != 0)
        return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const uint8_t* rest = data + 1;
    QString text(static_cast<qsizetype>((size - 1) / 2), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t(rest[2 * i] | rest[2 * i + 1] << 8));
    return text;
}

bool isBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
}

QString withoutBreaks(QString text)
{
    text.remove(u'\r');
    text.remove(u'\n');
    return text;
}

// Breaks counted the way a reader sees them: CR LF is one, lone CR or LF one.
qsizetype breakCount(const QString& text)
{
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return normal.count(u'\n') + normal.count(u'\r');
}

void checkLines(const QString& text)
{
    const QStringList lines = sqltext::splitLines(text);
    for (const QString& line : lines)
        require(!line.contains(u'\r') && !line.contains(u'\n'), "a line holds a break");

    const bool endsInBreak = !text.isEmpty() && isBreak(text.back());
    const qsizetype expected = breakCount(text) + (text.isEmpty() || endsInBreak ? 0 : 1);
    require(lines.size() == expected, "one line per break, plus an unbroken last line");

    const QString engine = sqltext::engineText(lines);
    require(withoutBreaks(engine) == withoutBreaks(text),
            "joining the lines with CR LF loses or adds a character");
    require(engine.isEmpty() || engine.endsWith(QStringLiteral("\r\n")),
            "the engine's text does not end in CR LF");
    require(engine.count(QStringLiteral("\r\n")) == lines.size(),
            "the engine's text has not one CR LF per line");
    require(sqltext::splitLines(engine) == lines, "splitting the engine's text again changes it");
}

bool asciiCapital(QChar c)
{
    return c >= u'A' && c <= u'Z';
}

void checkProbe(const QString& text)
{
    const QString folded = sqltext::foldAsciiCapitals(text);
    require(folded.size() == text.size(), "folding changes the length");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const QChar f = folded.at(i);
        if (asciiCapital(c))
            require(f.unicode() == c.unicode() + 32, "a capital is not folded to its small letter");
        else
            require(f == c, "folding touches something other than A to Z");
    }

    // The probe sees "select" exactly where the text holds those six ASCII
    // letters in some mix of case; no other letter may stand in for one.
    bool found = false;
    const QString word = QStringLiteral("select");
    for (qsizetype i = 0; !found && i + word.size() <= text.size(); ++i) {
        bool match = true;
        for (qsizetype k = 0; match && k < word.size(); ++k) {
            const char16_t c = text.at(i + k).unicode();
            match = c == word.at(k).unicode() || c == word.at(k).unicode() - 32;
        }
        found = match;
    }
    require(folded.contains(word) == found, "the probe disagrees with the letters of the text");
}

bool endsMarkerName(QChar c)
{
    return c == u' ' || c == u',' || c == u';' || c == u')' || isBreak(c);
}

// Every colon of the text is either copied (inside quotes), half of a "::"
// that became one colon, the start of a marker, or part of a marker's name;
// every other character is copied or part of a name. Counting both ways
// must give the same number of collapsed "::".
void checkMarkers(const QString& text)
{
    const ParameterMarkers rewritten = rewriteParameterMarkers(text);
    const auto markers = rewritten.names.size();
    qsizetype nameLength = 0;
    qsizetype colonsInNames = 0;
    qsizetype queriesInNames = 0;
    for (const QString& name : rewritten.names) {
        for (QChar c : name)
            require(!endsMarkerName(c), "a marker's name runs past its end");
        nameLength += name.size();
        colonsInNames += name.count(u':');
        queriesInNames += name.count(u'?');
    }
    const qsizetype colonsIn = text.count(u':');
    const qsizetype colonsOut = rewritten.text.count(u':');
    require(markers <= colonsIn, "more markers than colons");
    require(colonsOut <= colonsIn, "rewriting adds a colon");

    const qsizetype collapsedByColons = colonsIn - colonsOut - colonsInNames - markers;
    const qsizetype collapsedByLength = text.size() - rewritten.text.size() - nameLength;
    require(collapsedByColons >= 0, "colons go missing");
    require(collapsedByColons == collapsedByLength, "characters other than markers change");
    require(rewritten.text.count(u'?') == text.count(u'?') - queriesInNames + markers,
            "not exactly one '?' per marker");
    if (colonsIn == 0)
        require(rewritten.text == text && markers == 0, "a text without colons is changed");
    require(rewritten.doubledColons == collapsedByColons, "the doubled colons are miscounted");

    // Each character of the rewritten text maps back to the one it came
    // from, in order: itself, or the colon that starts a marker or a "::".
    qsizetype previous = -1;
    for (qsizetype i = 0; i < rewritten.text.size(); ++i) {
        const qsizetype at = rewritten.originalOffset(i);
        require(at > previous && at < text.size(), "a place maps back out of order");
        const QChar c = rewritten.text.at(i);
        require(text.at(at) == c || (c == u'?' && text.at(at) == u':'),
                "a place maps back to another character");
        previous = at;
    }

    // With every colon doubled there are no markers, and outside quotes each
    // pair becomes the one colon it was.
    QString doubled = text;
    doubled.replace(u':', QStringLiteral("::"));
    const ParameterMarkers undone = rewriteParameterMarkers(doubled);
    require(undone.names.isEmpty(), "a marker found where every colon is doubled");
    const bool hasQuotes = text.contains(u'\'') || text.contains(u'"') || text.contains(u'`');
    if (!hasQuotes)
        require(undone.text == text, "doubled colons do not become single ones");

    // What the query hands to the engine is the lines, each ending in CR LF.
    // Breaks end names and are never rewritten, so rewriting that text finds
    // the same markers and changes nothing but them.
    const ParameterMarkers engine =
        rewriteParameterMarkers(sqltext::engineText(sqltext::splitLines(text)));
    require(engine.names == rewritten.names, "the line breaks change the markers found");
    require(engine.text == sqltext::engineText(sqltext::splitLines(rewritten.text)),
            "rewriting and splitting into lines do not commute");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = textOf(data, size);
    checkLines(text);
    checkProbe(text);
    checkMarkers(text);
    return 0;
}
