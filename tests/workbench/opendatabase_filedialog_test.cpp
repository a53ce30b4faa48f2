// The file dialog that "Открыть БД" shows: any typed name is accepted, and
// from the second use on it opens with the last chosen name filled in.

#include "db/opendialog.h"

#include "../db/databasetesting.h"

#include <QFileDialog>

using namespace testing_db;

namespace {

struct TypedNameCase {
    const char* name;
    const char* relativeName; // under the test's temporary folder
};

class TypedName : public testing::TestWithParam<TypedNameCase> {};

TEST_P(TypedName, IsAcceptedAsTheFullName)
{
    QTemporaryDir dir;
    QFile existing(dir.filePath("orders.db"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("not a database");
    existing.close();

    const QString fileName = dir.filePath(QString::fromUtf8(GetParam().relativeName));
    TOpenDialog openDialog;
    DialogAnswers answers;
    answers.then(chooseFile(fileName));

    ASSERT_TRUE(openDialog.execute());
    EXPECT_EQ(openDialog.fileName(), fileName);
    EXPECT_TRUE(existing.exists()) << "the chosen file must be left alone";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedName,
    testing::Values(TypedNameCase{"ExistingFileOfAnyType", "orders.db"},
                    TypedNameCase{"FileThatDoesNotExist", "missing.db"},
                    TypedNameCase{"FileInFolderThatDoesNotExist", "no/such/folder/orders.db"},
                    TypedNameCase{"FolderThatDoesNotExist", "nofolder"},
                    TypedNameCase{"NameWithBlanksAndCyrillic", "мои данные.db"}),
    [](const testing::TestParamInfo<TypedNameCase>& info) { return std::string(info.param.name); });

TEST(OpenDialog, CancelReturnsFalseAndKeepsTheLastName)
{
    QTemporaryDir dir;
    const QString first = dir.filePath("first.db");
    TOpenDialog openDialog;
    DialogAnswers answers;
    answers.then(chooseFile(first)).then(cancelDialog());

    ASSERT_TRUE(openDialog.execute());
    EXPECT_FALSE(openDialog.execute());
    EXPECT_EQ(openDialog.fileName(), first);
}

TEST(OpenDialog, SecondUseOpensWithTheLastNameFilledIn)
{
    QTemporaryDir dir;
    const QString first = dir.filePath("orders.db");
    QString shownName;
    QString shownDirectory;
    TOpenDialog openDialog;
    DialogAnswers answers;
    answers.then(chooseFile(first)).then([&](QWidget* dialog) {
        shownName = fileNameEdit(dialog)->text();
        shownDirectory = qobject_cast<QFileDialog*>(dialog)->directory().absolutePath();
        QTest::keyClick(fileNameEdit(dialog), Qt::Key_Return);
    });

    ASSERT_TRUE(openDialog.execute());
    ASSERT_TRUE(openDialog.execute());
    EXPECT_EQ(shownName, "orders.db");
    EXPECT_EQ(shownDirectory, QDir(dir.path()).absolutePath());
    EXPECT_EQ(openDialog.fileName(), first) << "Enter on the filled-in name chooses it again";
}

TEST(OpenDialog, FirstUseHasNoNameAndQtsOwnDefaults)
{
    QString shownName = "unset";
    bool native = true;
    bool resizable = false;
    QString suffix = "unset";
    TOpenDialog openDialog;
    DialogAnswers answers;
    answers.then([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_TRUE(dialog);
        shownName = fileNameEdit(dialog)->text();
        native = !dialog->testOption(QFileDialog::DontUseNativeDialog);
        resizable = dialog->isSizeGripEnabled();
        suffix = dialog->defaultSuffix();
        dialog->reject();
    });

    EXPECT_FALSE(openDialog.execute());
    EXPECT_EQ(shownName, "");
    EXPECT_FALSE(native);
    EXPECT_TRUE(resizable);
    EXPECT_EQ(suffix, "");
    EXPECT_EQ(openDialog.fileName(), "");
}

} // namespace
