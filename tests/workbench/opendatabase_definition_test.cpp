// "Открыть БД" through the real window on definitions that leave parameters
// out or name ones their driver does not know: a definition has each of its
// driver's parameters, so the program's path line always reaches PATH; an
// unknown name fails the connect with the file, the line and the known names.

#include "db/connection/database.h"
#include "db/widgets/dbgrid.h"
#include "ui/Unit1.h"

#include "../db/databasetesting.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <ostream>
#include <string>

using namespace testing_db;

namespace {

struct DefinitionCase {
    const char* name;
    const char* definition;
    // The error box's text, with %1 for the configuration file; empty
    // when the database opens.
    const char* message;
};

void PrintTo(const DefinitionCase& c, std::ostream* out)
{
    *out << c.name;
}

class Definitions : public testing::TestWithParam<DefinitionCase> {
protected:
    Definitions() { window.show(); }

    TempDir configDir;
    const QString configFile = configDir.filePath(QStringLiteral("engine.conf"));
    ScopedEnvironment environment{"TARNWICK_ENGINE_CONFIG", QFile::encodeName(configFile)};
    ShopDirectory shop;
    TMainFrm window;
};

TEST_P(Definitions, OpenTheChosenFolderOrSayWhatIsWrong)
{
    const DefinitionCase& c = GetParam();
    QFile file(configFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.definition);
    file.close();

    QString shown;
    DialogAnswers answers;
    answers.then(chooseFile(shop.filePath("shop.db")));
    const QString expected = QString::fromUtf8(c.message).arg(configFile);
    if (!expected.isEmpty())
        answers.then(closeErrorBox(&shown));
    window.OpenBtn->click();

    EXPECT_EQ(shown, expected);
    EXPECT_EQ(window.MainDB->connected(), expected.isEmpty());
    EXPECT_EQ(window.RunBtn->isEnabled(), expected.isEmpty());
    if (expected.isEmpty()) {
        window.Memo1->setPlainText(QStringLiteral("SELECT x FROM t"));
        window.RunBtn->click();
        EXPECT_EQ(window.DBGrid1->model()->rowCount(), 3);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, Definitions,
    testing::Values(
        DefinitionCase{"SqliteWithoutPath", "[DATA1]\nDRIVER = SQLITE\n", ""},
        DefinitionCase{"SqliteWithOnlyACodePage", "[DATA1]\nDRIVER = SQLITE\nCODE PAGE = CP866\n", ""},
        DefinitionCase{"UnknownParameter", "[DATA1]\nDRIVER = SQLITE\n\nFOLDER = /srv\n",
                       "error in the engine configuration '%1', line 4: the SQLITE driver has no "
                       "parameter 'FOLDER' (it knows PATH, DATABASE NAME, CODE PAGE)"},
        DefinitionCase{"PostgresParameterInASqliteDefinition",
                       "[DATA1]\nDRIVER = SQLITE\nSERVER NAME = db\n",
                       "error in the engine configuration '%1', line 3: the SQLITE driver has no "
                       "parameter 'SERVER NAME' (it knows PATH, DATABASE NAME, CODE PAGE)"}),
    [](const testing::TestParamInfo<DefinitionCase>& info) { return std::string(info.param.name); });

} // namespace
