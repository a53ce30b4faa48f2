#include "ui/Unit1.h"

#include "ui_Unit1.h"

#include "db/widgets/application.h"
#include "db/connection/database.h"
#include "db/connection/datasource.h"
#include "db/widgets/dbgrid.h"
#include "db/widgets/gridnews.h"
#include "db/connection/memotext.h"
#include "db/widgets/opendialog.h"
#include "db/widgets/panel.h"
#include "db/connection/query.h"
#include "db/widgets/splitter.h"
#include "db/editor/historybrowser.h"
#include "db/editor/sqlcompletion.h"
#include "db/history/statementhistory.h"
#include "workbench/opendatabase.h"
#include "workbench/runstatement.h"

#include <QApplication>
#include <QFont>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

namespace {

QFont pixelFont(const QString& family, int pixelSize, QFont::StyleHint hint)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setStyleHint(hint);
    return font;
}

template <typename Component>
Component* named(Component* component, const QString& name)
{
    component->setObjectName(name);
    return component;
}

} // namespace

TMainFrm::TMainFrm(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TMainFrm>()),
      history_(std::make_unique<StatementHistory>())
{
    MainDB = named(new TDatabase(this), QStringLiteral("MainDB"));
    DataSource1 = named(new TDataSource(this), QStringLiteral("DataSource1"));
    Query1 = named(new TQuery(this), QStringLiteral("Query1"));
    ui->setupUi(this);
    DBGrid1 = ui->DBGrid1;
    Panel1 = ui->Panel1;
    Splitter1 = ui->Splitter1;
    Panel2 = ui->Panel2;
    Splitter2 = ui->Splitter2;
    Memo1 = ui->Memo1;
    OpenBtn = ui->OpenBtn;
    RunBtn = ui->RunBtn;
    OpenDlg = named(new TOpenDialog(this), QStringLiteral("OpenDlg"));

    move(201, 131);
    setFonts();
    MainDB->setAliasName(QStringLiteral("DATA1"));
    MainDB->setDatabaseName(QStringLiteral("DATA1"));
    MainDB->setSessionName(QStringLiteral("Default"));
    Query1->setDatabaseName(QStringLiteral("DATA1"));
    DataSource1->setDataSet(Query1);
    DBGrid1->setDataSource(DataSource1);
    DBGrid1->setFocus();

    connect(OpenBtn, &QPushButton::clicked, this,
            [this] { TApplication::handleEvent([this] { OpenBtnClick(OpenBtn); }); });
    connect(RunBtn, &QPushButton::clicked, this,
            [this] { TApplication::handleEvent([this] { RunBtnClick(RunBtn); }); });
    // After the error box, the editor's cursor is where the statement failed.
    if (auto* application = qobject_cast<TApplication*>(QCoreApplication::instance()))
        connect(application, &TApplication::statementFailureShown, Memo1,
                [this](StatementPlace place) { placeMemoCursor(*Memo1, place); });

    // The grid tells what the statements did and what the folder holds.
    new GridNews(*Query1, *MainDB, *DBGrid1);

    wireEditorKeys();

    // F8 gives the keyboard to the splitters in turn, as pane separators take it elsewhere.
    auto* splitterKey = new QShortcut(QKeySequence(Qt::Key_F8), this);
    connect(splitterKey, &QShortcut::activated, this, [this] { focusNextSplitter(); });
}

namespace {

QShortcut* editorKeys(QPlainTextEdit* editor, const QList<QKeySequence>& keys)
{
    auto* shortcut = new QShortcut(editor);
    shortcut->setKeys(keys);
    shortcut->setContext(Qt::WidgetShortcut);
    return shortcut;
}

} // namespace

void TMainFrm::wireEditorKeys()
{
    // Ctrl+Enter runs the statement under the cursor as "Выполнить" runs the
    // whole text, and likewise does nothing while the button is disabled.
    connect(editorKeys(Memo1, {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}),
            &QShortcut::activated, this, [this] {
                if (RunBtn->isEnabled())
                    TApplication::handleEvent([this] { runAtCursor(); });
            });
    // Ctrl+Up and Ctrl+Down step through the statements run before.
    historyBrowser_ = new HistoryBrowser(*Memo1, *history_);
    connect(editorKeys(Memo1, {QKeySequence(Qt::CTRL | Qt::Key_Up)}), &QShortcut::activated,
            historyBrowser_, &HistoryBrowser::older);
    connect(editorKeys(Memo1, {QKeySequence(Qt::CTRL | Qt::Key_Down)}), &QShortcut::activated,
            historyBrowser_, &HistoryBrowser::newer);
    // Ctrl+S saves the result shown, as it does in the grid.
    connect(editorKeys(Memo1, {QKeySequence(QKeySequence::Save)}), &QShortcut::activated, this,
            [this] { TApplication::handleEvent([this] { DBGrid1->saveResult(); }); });
    // Ctrl+Space completes the name being typed.
    connect(editorKeys(Memo1, {QKeySequence(Qt::CTRL | Qt::Key_Space)}), &QShortcut::activated, this,
            [this] { completion().complete(); });
}

// Made at the first Ctrl+Space: its list is a window of its own, which the
// start of the program need not build.
SqlCompletion& TMainFrm::completion()
{
    if (!completion_)
        completion_ = new SqlCompletion(*Memo1, *MainDB, *Query1);
    return *completion_;
}

void TMainFrm::focusNextSplitter()
{
    if (Splitter1->hasFocus())
        Splitter2->takeKeyboardFocus(Splitter1->focusReturn());
    else if (Splitter2->hasFocus())
        Splitter1->takeKeyboardFocus(Splitter2->focusReturn());
    else
        Splitter1->takeKeyboardFocus(QApplication::focusWidget());
}

TMainFrm::~TMainFrm() = default;

// Font sizes are in pixels, which the form file cannot hold.
void TMainFrm::setFonts()
{
    const QFont windowFont = pixelFont(QStringLiteral("MS Sans Serif"), 11, QFont::SansSerif);
    setFont(windowFont);
    DBGrid1->horizontalHeader()->setFont(windowFont);
    Memo1->setFont(pixelFont(QStringLiteral("Courier New"), 11, QFont::TypeWriter));
}

void TMainFrm::OpenBtnClick(QObject*)
{
    openDatabase(*OpenDlg, *MainDB, *RunBtn);
}

void TMainFrm::RunBtnClick(QObject*)
{
    historyBrowser_->restart();
    runStatement(*Query1, *Memo1, *history_);
}

void TMainFrm::runAtCursor()
{
    historyBrowser_->restart();
    runStatementAtCursor(*Query1, *Memo1, *history_);
}

void TMainFrm::openAtStart(const QString& fileName)
{
    QTimer::singleShot(0, this, [this, fileName] {
        TApplication::handleEvent([&] { openDatabaseOf(fileName, *OpenDlg, *MainDB, *RunBtn); });
    });
}
