// The file dialog that "Открыть БД" shows: any typed name is accepted, and
// from the second use on it opens with the last chosen name filled in.

#include "db/widgets/opendialog.h"

#include "../db/databasetesting.h"
#include "../faults/watchdog.h"

#include <QFileDialog>
#include <QFileSystemModel>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <ostream>

using namespace testing_db;

namespace {

struct TypedNameCase {
    const char* name;
    const char* relativeName; // under the test's temporary folder
};

class TypedName : public testing::TestWithParam<TypedNameCase> {};

TEST_P(TypedName, IsAcceptedAsTheFullName)
{
    TempDir dir;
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
    TempDir dir;
    const QString first = dir.filePath("first.db");
    TOpenDialog openDialog;
    DialogAnswers answers;
    answers.then(chooseFile(first)).then(cancelDialog());

    ASSERT_TRUE(openDialog.execute());
    EXPECT_FALSE(openDialog.execute());
    EXPECT_EQ(openDialog.fileName(), first);
}

struct LastNameCase {
    const char* name;
    const char* chosen; // under the test's temporary folder, which holds the file orders.db
    bool wholeName;     // shown whole, rather than as the name in its folder
};

void PrintTo(const LastNameCase& c, std::ostream* out)
{
    *out << c.name;
}

class LastName : public testing::TestWithParam<LastNameCase> {};

// From the second use on the dialog offers the last chosen name, and Enter
// chooses it again: shown in its folder when that exists, else whole, in
// the nearest folder above it that exists.
TEST_P(LastName, IsOfferedAsChosen)
{
    TempDir dir;
    QFile file(dir.filePath("orders.db"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    TempDir elsewhere;
    const QString chosen = dir.filePath(QString::fromUtf8(GetParam().chosen));
    QString shownName;
    QString shownDirectory;
    TOpenDialog openDialog;
    DialogAnswers answers;
    answers.then(chooseFile(elsewhere.filePath("first.db"))).then(chooseFile(chosen)).then([&](QWidget* dialog) {
        shownName = fileNameEdit(dialog)->text();
        shownDirectory = qobject_cast<QFileDialog*>(dialog)->directory().absolutePath();
        QTest::keyClick(fileNameEdit(dialog), Qt::Key_Return);
    });

    ASSERT_TRUE(openDialog.execute());
    ASSERT_TRUE(openDialog.execute());
    ASSERT_TRUE(openDialog.execute());
    EXPECT_EQ(shownName, GetParam().wholeName ? chosen : QFileInfo(chosen).fileName());
    EXPECT_EQ(shownDirectory, QDir(dir.folder()).absolutePath());
    EXPECT_EQ(openDialog.fileName(), chosen) << "Enter on the filled-in name chooses it again";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LastName,
    testing::Values(LastNameCase{"ExistingFile", "orders.db", false},
                    LastNameCase{"MissingFileInAnExistingFolder", "missing.db", false},
                    LastNameCase{"FolderThatDoesNotExist", "no/such/folder/orders.db", true},
                    LastNameCase{"FileInPlaceOfAFolder", "orders.db/inner.db", true}),
    [](const testing::TestParamInfo<LastNameCase>& info) { return std::string(info.param.name); });

// Opens of files in a folder, seen through inotify while it lives.
class FileOpens {
public:
    explicit FileOpens(const QString& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(fd_, 0) << std::strerror(errno);
        EXPECT_GE(inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS), 0)
            << std::strerror(errno);
    }
    ~FileOpens() { close(fd_); }
    FileOpens(const FileOpens&) = delete;
    FileOpens& operator=(const FileOpens&) = delete;

    // The names of the files (not the folder itself) opened or read so far.
    QStringList files()
    {
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while ((n = read(fd_, buffer, sizeof buffer)) > 0) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if (!(event->mask & IN_ISDIR) && event->len > 0)
                    seen_.append(QString::fromUtf8(event->name));
                p += sizeof(inotify_event) + event->len;
            }
        }
        return seen_;
    }

private:
    int fd_;
    QStringList seen_;
};

// Listing a folder decides each file's icon and type by its name: the file
// dialog never opens a file, so a folder such as /proc cannot block it.
TEST(OpenDialog, ListsAFolderWithoutOpeningItsFiles)
{
    TempDir dir;
    const char* names[] = {"no-extension", "orders.db", "notes.unknownsuffix", "page.html"};
    // Starts that tell a reader of the content what each file is.
    static constexpr char content[] = "SQLite format 3\0<html><body>#!/bin/sh\n";
    for (const char* name : names) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content, sizeof content - 1);
    }
    QStringList types;
    TOpenDialog openDialog;
    DialogAnswers answers;
    answers.then(chooseFile(dir.filePath("orders.db")));
    ASSERT_TRUE(openDialog.execute());

    FileOpens opens(dir.folder());
    answers.then([&](QWidget* dialog) {
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_TRUE(model);
        const QModelIndex folder = model->index(dir.folder());
        const bool listed = QTest::qWaitFor([&] {
            if (model->rowCount(folder) < int(std::size(names)))
                return false;
            types.clear();
            for (const char* name : names)
                types.append(model->type(model->index(dir.filePath(QString::fromUtf8(name)))));
            return !types.contains(QString());
        });
        EXPECT_TRUE(listed) << "the folder was not listed";
        qobject_cast<QFileDialog*>(dialog)->reject();
    });
    // Offered in the folder of the first choice, whose files it lists.
    EXPECT_FALSE(openDialog.execute());
    EXPECT_EQ(types, (QStringList{"File", "DB File", "UNKNOWNSUFFIX File", "HTML File"}));
    EXPECT_EQ(opens.files(), QStringList());
}

// /proc holds files that block whoever reads them (kmsg, as root): typing
// the folder's name lists it, and the dialog closes at once.
TEST(OpenDialog, TypingProcListsItWithoutBlocking)
{
    const testing_faults::Watchdog watchdog("the file dialog on /proc", std::chrono::seconds(60));
    QString kmsgType;
    TOpenDialog openDialog;
    DialogAnswers answers;
    answers.then([&](QWidget* dialog) {
        QLineEdit* edit = fileNameEdit(dialog);
        ASSERT_TRUE(edit);
        QApplication::setActiveWindow(dialog);
        edit->setFocus();
        QTest::keyClicks(edit, "/proc/");
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_TRUE(model);
        EXPECT_TRUE(QTest::qWaitFor([&] {
            kmsgType = model->type(model->index(QStringLiteral("/proc/kmsg")));
            return !kmsgType.isEmpty();
        })) << "/proc was not listed";
        qobject_cast<QFileDialog*>(dialog)->reject();
    });
    EXPECT_FALSE(openDialog.execute());
    EXPECT_EQ(kmsgType, "File");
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
