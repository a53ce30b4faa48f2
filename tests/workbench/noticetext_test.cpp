// The notice's texts in English, the source language, with English digit
// grouping, and in Russian through the translation compiled into the
// program, whose plural forms follow the number.

#include "db/widgets/noticetext.h"
#include "db/widgets/translation.h"

#include "engine/foldertablelist.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

constexpr qint64 ms = 1000000;

// English while it lives: the program's translation is taken out.
class English {
public:
    English() : translator_(QCoreApplication::instance()->findChild<QTranslator*>())
    {
        EXPECT_TRUE(translator_) << "the application object installed the translation";
        QCoreApplication::removeTranslator(translator_);
    }
    ~English() { QCoreApplication::installTranslator(translator_); }

private:
    QTranslator* translator_;
};

struct TextCase {
    const char* name;
    QString english;
    QString russian;
    std::function<QString()> text;
};

void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << c.name;
}

StatementOutcome changed(const char* command, std::optional<qint64> rows, qint64 nanoseconds)
{
    return StatementOutcome{QString::fromLatin1(command), rows, nanoseconds};
}

std::vector<engine::ListedTable> csvTables(int count)
{
    std::vector<engine::ListedTable> tables;
    for (int i = 0; i < count; ++i)
        tables.push_back({engine::TableKind::Csv, "t" + std::to_string(i) + ".csv",
                          {"\"t" + std::to_string(i) + ".csv\"", "t" + std::to_string(i)}, "", {}});
    return tables;
}

const QString nbsp(QChar(0x00A0));

const TextCase textCases[] = {
    {"ThreeRowsChanged", "3 rows changed in 4 ms", "изменены 3 строки за 4 мс",
     [] { return NoticeText::outcome(changed("UPDATE", 3, 4 * ms + 900000)); }},
    {"OneRowInserted", "1 row inserted in 0 ms", "вставлена 1 строка за 0 мс",
     [] { return NoticeText::outcome(changed("INSERT", 1, 300000)); }},
    {"TwentyOneRowsDeleted", "21 rows deleted in 1.5 s", "удалена 21 строка за 1,5 с",
     [] { return NoticeText::outcome(changed("DELETE", 21, 1500 * ms)); }},
    {"ElevenRowsDeleted", "11 rows deleted in 2 min 5 s", "удалено 11 строк за 2 мин 5 с",
     [] { return NoticeText::outcome(changed("DELETE", 11, 125000 * ms)); }},
    {"NoRowsMatched", "no rows matched in 12 ms", "ни одна строка не подошла за 12 мс",
     [] { return NoticeText::outcome(changed("UPDATE", 0, 12 * ms)); }},
    {"TableCreated", "table created in 3 ms", "таблица создана за 3 мс",
     [] { return NoticeText::outcome(changed("CREATE TABLE", std::nullopt, 3 * ms)); }},
    {"BeginIsDone", "done in 0 ms", "выполнено за 0 мс",
     [] { return NoticeText::outcome(changed("BEGIN", std::nullopt, 0)); }},
    {"ResultOfAllItsRows", "1,204 rows · first screen in 3 ms",
     "1" + nbsp + "204 строки · первый экран за 3 мс",
     [] { return NoticeText::resultRows(1204, NoticeText::Reading::Done, 3 * ms); }},
    {"ResultBeingRead", "reading… 2,400,000 rows · first screen in 5 ms",
     "чтение… 2" + nbsp + "400" + nbsp + "000 строк · первый экран за 5 мс",
     [] { return NoticeText::resultRows(2400000, NoticeText::Reading::Going, 5 * ms); }},
    {"ResultOfOneRow", "1 row · first screen in 1 ms", "1 строка · первый экран за 1 мс",
     [] { return NoticeText::resultRows(1, NoticeText::Reading::Done, 1 * ms); }},
    {"ResultWhoseReadingStopped", "2,400 rows, reading stopped · first screen in 1 ms",
     "2" + nbsp + "400 строк, чтение остановлено · первый экран за 1 мс",
     [] { return NoticeText::resultRows(2400, NoticeText::Reading::Stopped, 1 * ms); }},
    {"Cancelled", "cancelled after 2.3 s", "отменено через 2,3 с",
     [] { return NoticeText::stopped(2345 * ms, true); }},
    {"TablesAndMore", "Tables of the folder:|t0 — CSV, t0.csv|t1 — CSV, t1.csv|and 3 more",
     "Таблицы папки:|t0 — CSV, t0.csv|t1 — CSV, t1.csv|и ещё 3",
     [] { return NoticeText::tables(csvTables(5), 4).join(u'|'); }},
    {"AllTablesFit", "Tables of the folder:|t0 — CSV, t0.csv|t1 — CSV, t1.csv|t2 — CSV, t2.csv",
     "Таблицы папки:|t0 — CSV, t0.csv|t1 — CSV, t1.csv|t2 — CSV, t2.csv",
     [] { return NoticeText::tables(csvTables(3), 4).join(u'|'); }},
    {"UnreadableTable", "Tables of the folder:|x — dBase: cannot read table 'x.dbf': bad",
     "Таблицы папки:|x — dBase: cannot read table 'x.dbf': bad",
     [] {
         return NoticeText::tables({{engine::TableKind::Dbase, "x.dbf", {"\"x.dbf\"", "x"}, "cannot read table 'x.dbf': bad", {}}}, 10)
             .join(u'|');
     }},
};

class NoticeTexts : public testing::TestWithParam<TextCase> {};

TEST_P(NoticeTexts, InEnglish)
{
    const English english;
    EXPECT_EQ(GetParam().text(), GetParam().english);
}

TEST_P(NoticeTexts, InRussian)
{
    EXPECT_EQ(GetParam().text(), GetParam().russian);
}

INSTANTIATE_TEST_SUITE_P(Texts, NoticeTexts, testing::ValuesIn(textCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Russian has three plural forms, chosen by the number's last digits.
TEST(NoticeTextRussian, PluralFormsFollowTheNumber)
{
    const std::pair<qint64, const char*> cases[] = {
        {2, "2 строки"}, {4, "4 строки"}, {5, "5 строк"}, {11, "11 строк"}, {12, "12 строк"},
        {21, "21 строка"}, {22, "22 строки"}, {25, "25 строк"}, {101, "101 строка"}, {111, "111 строк"},
    };
    for (const auto& [count, rows] : cases)
        EXPECT_EQ(NoticeText::resultRows(count, NoticeText::Reading::Done, 0),
                  QString::fromUtf8(rows) + QStringLiteral(" · первый экран за 0 мс"))
            << count;
}

} // namespace
