#include "db/editor/completionwords.h"

#include <QSet>

#include <algorithm>

namespace completionwords {

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

bool isWordStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A name of a table as the folder's list writes it, without its quotes.
QString bare(const QString& name)
{
    QString text = name;
    return text.remove(u'"');
}

// The names and punctuation of a text; quotes, literals and comments read
// just far enough to keep names apart from them.
struct Token {
    enum Kind { Word, Quoted, Mark } kind;
    QString text; // a quoted name without its quotes
};

QList<Token> tokens(const QString& text)
{
    QList<Token> list;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        const QChar c = text.at(i);
        if (c == u'-' && i + 1 < size && text.at(i + 1) == u'-') {
            while (i < size && text.at(i) != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < size && text.at(i + 1) == u'*') {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? size : end + 2;
        } else if (c == u'\'' || c == u'"') {
            QString quoted;
            for (++i; i < size; ++i) {
                if (text.at(i) == c) {
                    if (i + 1 < size && text.at(i + 1) == c) {
                        quoted += c;
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                quoted += text.at(i);
            }
            if (c == u'"')
                list.append({Token::Quoted, quoted});
        } else if (isWordStart(c)) {
            const qsizetype start = i;
            while (i < size && isWordChar(text.at(i)))
                ++i;
            list.append({Token::Word, text.mid(start, i - start)});
        } else {
            if (!c.isSpace())
                list.append({Token::Mark, QString(c)});
            ++i;
        }
    }
    return list;
}

bool isName(const Token& token)
{
    return token.kind != Token::Mark;
}

bool isMark(const QList<Token>& list, qsizetype i, QChar mark)
{
    return i < list.size() && list.at(i).kind == Token::Mark && list.at(i).text == mark;
}

qsizetype findTable(const QStringList& parts, const CompletionCatalog& catalog)
{
    const QString joined = parts.join(u'.');
    for (qsizetype i = 0; i < catalog.tables.size(); ++i) {
        const CompletionCatalog::Table& table = catalog.tables.at(i);
        if (sameName(bare(table.name), joined) || (!table.file.isEmpty() && sameName(table.file, joined)))
            return i;
        if (!table.schema.isEmpty() && parts.size() == 2 && sameName(table.schema, parts.at(0))
            && sameName(table.name, parts.at(1)))
            return i;
    }
    return -1;
}

bool isKeyword(const QString& word, const QStringList& keywords)
{
    return keywords.contains(word, Qt::CaseInsensitive);
}

// A keyword in the case the prefix is typed in.
QString inCaseOf(const QString& keyword, const QString& prefix)
{
    const bool small = !prefix.isEmpty() && prefix == prefix.toLower() && prefix != prefix.toUpper();
    return small ? keyword.toLower() : keyword.toUpper();
}

} // namespace

Typed typedAt(const QString& text, qsizetype cursor)
{
    Typed typed;
    qsizetype start = cursor;
    while (start > 0 && isWordChar(text.at(start - 1)))
        --start;
    if (start > 0 && text.at(start - 1) == u'"')
        --start;
    typed.start = start;
    typed.prefix = text.mid(start, cursor - start);
    if (start < 2 || text.at(start - 1) != u'.')
        return typed;
    qsizetype end = start - 1;
    if (text.at(end - 1) == u'"') {
        const qsizetype open = text.lastIndexOf(u'"', end - 2);
        if (open >= 0)
            typed.qualifier = text.mid(open + 1, end - 2 - open);
        return typed;
    }
    qsizetype from = end;
    while (from > 0 && isWordChar(text.at(from - 1)))
        --from;
    typed.qualifier = text.mid(from, end - from);
    return typed;
}

Named namedTables(const QString& text, const CompletionCatalog& catalog)
{
    Named named;
    const QList<Token> list = tokens(text);
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Token& token = list.at(i);
        if (token.kind != Token::Word)
            continue;
        const QString& word = token.text;
        const bool from = sameName(word, QStringLiteral("from"));
        if (!from && !sameName(word, QStringLiteral("join")) && !sameName(word, QStringLiteral("update"))
            && !sameName(word, QStringLiteral("into")))
            continue;
        for (qsizetype at = i + 1; at < list.size() && isName(list.at(at));) {
            QStringList parts{list.at(at).text};
            while (isMark(list, at + 1, u'.') && at + 2 < list.size() && isName(list.at(at + 2))) {
                parts.append(list.at(at + 2).text);
                at += 2;
            }
            ++at;
            const qsizetype table = findTable(parts, catalog);
            if (table >= 0 && !named.tables.contains(table))
                named.tables.append(table);
            if (at < list.size() && list.at(at).kind == Token::Word && sameName(list.at(at).text, QStringLiteral("as")))
                ++at;
            if (at < list.size() && isName(list.at(at))
                && (list.at(at).kind == Token::Quoted || !isKeyword(list.at(at).text, catalog.keywords))) {
                if (table >= 0)
                    named.aliases.append({list.at(at).text, table});
                ++at;
            }
            if (!from || !isMark(list, at, u','))
                break;
            ++at;
        }
    }
    return named;
}

QString written(const QString& name, const CompletionCatalog& catalog)
{
    bool plain = !name.isEmpty() && isWordStart(name.front());
    for (const QChar c : name)
        plain = plain && isWordChar(c);
    if (plain && catalog.foldsToLowerCase)
        plain = name == name.toLower();
    if (plain && !isKeyword(name, catalog.reserved))
        return name;
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QList<qsizetype> columnTables(const QString& text, const Typed& typed, const CompletionCatalog& catalog)
{
    const Named named = namedTables(text, catalog);
    if (typed.qualifier.isEmpty())
        return named.tables;
    QList<qsizetype> tables;
    for (const auto& [alias, table] : named.aliases) {
        if (sameName(alias, typed.qualifier) && !tables.contains(table))
            tables.append(table);
    }
    if (const qsizetype table = findTable({typed.qualifier}, catalog); table >= 0 && !tables.contains(table))
        tables.append(table);
    return tables;
}

QStringList candidates(const QString& text, const Typed& typed, const CompletionCatalog& catalog)
{
    QStringList names;
    for (const qsizetype table : columnTables(text, typed, catalog)) {
        for (const QString& column : catalog.tables.at(table).columns)
            names.append(written(column, catalog));
    }
    if (!typed.qualifier.isEmpty()) {
        for (const CompletionCatalog::Table& table : catalog.tables) {
            if (!table.schema.isEmpty() && sameName(table.schema, typed.qualifier))
                names.append(written(table.name, catalog));
        }
    } else {
        for (const CompletionCatalog::Table& table : catalog.tables) {
            names.append(table.schema.isEmpty() ? table.name : written(table.name, catalog));
            if (!table.file.isEmpty())
                names.append(written(table.file, catalog));
        }
        for (const QString& schema : catalog.schemas)
            names.append(written(schema, catalog));
        for (const QString& keyword : catalog.keywords)
            names.append(inCaseOf(keyword, typed.prefix));
    }

    // A quoted prefix is completed by quoted names only; a bare one by any,
    // a quoted name by what is inside its quotes.
    const bool quoted = typed.prefix.startsWith(u'"');
    const auto inside = [](const QString& name) { return name.startsWith(u'"') ? name.mid(1) : name; };
    const QString prefix = inside(typed.prefix);
    QStringList matches;
    QSet<QString> seen;
    for (const QString& name : names) {
        if ((quoted && !name.startsWith(u'"')) || !inside(name).startsWith(prefix, Qt::CaseInsensitive)
            || seen.contains(name))
            continue;
        seen.insert(name);
        matches.append(name);
    }
    std::sort(matches.begin(), matches.end(), [&](const QString& a, const QString& b) {
        return inside(a).compare(inside(b), Qt::CaseInsensitive) < 0;
    });
    return matches;
}

} // namespace completionwords
