#pragma once

#include <QWidget>

#include <memory>

class HistoryBrowser;
class SqlCompletion;
class QPlainTextEdit;
class QPushButton;
class StatementHistory;
class TDataSource;
class TDatabase;
class TDBGrid;
class TOpenDialog;
class TPanel;
class TQuery;
class TSplitter;

namespace Ui { class TMainFrm; }

// The main window: a statement editor and two command buttons above the
// result grid. It owns every component of the program.
class TMainFrm : public QWidget {
    Q_OBJECT
public:
    explicit TMainFrm(QWidget* parent = nullptr);
    ~TMainFrm() override;

    TDatabase* MainDB;
    TDataSource* DataSource1;
    TQuery* Query1;
    TDBGrid* DBGrid1;
    TPanel* Panel1;
    TSplitter* Splitter1;
    TPanel* Panel2;
    TSplitter* Splitter2;
    QPlainTextEdit* Memo1;
    QPushButton* OpenBtn;
    QPushButton* RunBtn;
    TOpenDialog* OpenDlg;

    void OpenBtnClick(QObject* sender);
    void RunBtnClick(QObject* sender);

    // Once the event loop runs, opens the database of fileName as
    // "Открыть БД" does when the user chooses it, failures and all.
    void openAtStart(const QString& fileName);

private:
    void setFonts();
    void wireEditorKeys();
    SqlCompletion& completion();
    // Ctrl+Enter: the statement under the cursor, or the selection.
    void runAtCursor();
    void focusNextSplitter();

    std::unique_ptr<Ui::TMainFrm> ui;
    std::unique_ptr<StatementHistory> history_;
    HistoryBrowser* historyBrowser_ = nullptr;
    SqlCompletion* completion_ = nullptr;
};
