#include "db/editor/sqlcompletion.h"

#include "db/connection/database.h"
#include "db/connection/memotext.h"
#include "db/connection/query.h"
#include "db/editor/completionwords.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextCursor>
#include <QTextDocument>

SqlCompletion::SqlCompletion(QPlainTextEdit& editor, TDatabase& database, TQuery& query)
    : QObject(&editor), editor_(&editor), database_(&database), completer_(new QCompleter(this))
{
    completer_->setModel(new QStringListModel(completer_));
    completer_->setWidget(&editor);
    completer_->setCompletionMode(QCompleter::PopupCompletion);
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    connect(completer_, qOverload<const QString&>(&QCompleter::activated), this, &SqlCompletion::insert);
    completer_->popup()->installEventFilter(this); // after the completer's own, so it goes first
    const auto forget = [this] {
        catalog_.reset();
        ++generation_;
    };
    connect(&database, &TDatabase::connectionChanged, this, forget);
    connect(&query, &TQuery::executed, this, forget);
}

bool SqlCompletion::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != completer_->popup() || event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape)
        return false;
    const QModelIndex current = completer_->popup()->currentIndex();
    completer_->popup()->hide();
    if (key != Qt::Key_Escape && current.isValid())
        insert(current.data().toString());
    return true;
}

void SqlCompletion::complete()
{
    if (!database_ || !database_->connected())
        return;
    if (catalog_ && readingColumns_ == 0)
        return offer();
    wait();
    if (catalog_ || readingCatalog_)
        return; // what is on its way offers when it is here
    readingCatalog_ = true;
    readCompletionCatalog(*database_, this,
                          [this](std::optional<CompletionCatalog> catalog) { catalogRead(std::move(catalog)); });
}

// Notes the editor's text and cursor as this Ctrl+Space found them.
void SqlCompletion::wait()
{
    waiting_ = true;
    waitingRevision_ = editor_->document()->revision();
    waitingPosition_ = editor_->textCursor().position();
}

bool SqlCompletion::unchangedSinceWaiting() const
{
    return editor_ && editor_->document()->revision() == waitingRevision_
        && editor_->textCursor().position() == waitingPosition_;
}

// Offers what the waiting Ctrl+Space asked for once nothing more is on its
// way, unless the editor moved on.
void SqlCompletion::settle()
{
    if (!catalog_ || readingColumns_ > 0)
        return;
    if (waiting_ && unchangedSinceWaiting())
        offer();
    else
        waiting_ = false;
}

void SqlCompletion::catalogRead(std::optional<CompletionCatalog> catalog)
{
    readingCatalog_ = false;
    catalog_ = std::move(catalog);
    ++generation_;
    if (!catalog_)
        waiting_ = false;
    settle();
}

// Reads the columns of these tables of the catalog, then offers.
void SqlCompletion::readColumns(const QList<qsizetype>& tables)
{
    QStringList names;
    for (const qsizetype table : tables)
        names.append(catalog_->tables.at(table).unreadColumns);
    wait();
    ++readingColumns_;
    readCompletionColumns(*database_, this, names, [this, tables, generation = generation_](QList<QStringList> columns) {
        --readingColumns_;
        // Unless the catalog was read anew meanwhile.
        for (qsizetype i = 0; catalog_ && generation == generation_ && i < tables.size(); ++i) {
            CompletionCatalog::Table& table = catalog_->tables[tables.at(i)];
            table.columns = columns.at(i);
            table.unreadColumns.clear();
        }
        settle();
    });
}

void SqlCompletion::offer()
{
    waiting_ = false;
    const QString text = memoText(*editor_);
    const QTextCursor cursor = editor_->textCursor();
    const completionwords::Typed typed = completionwords::typedAt(text, cursor.position());
    QList<qsizetype> unread;
    for (const qsizetype table : completionwords::columnTables(text, typed, *catalog_)) {
        if (!catalog_->tables.at(table).unreadColumns.isEmpty())
            unread.append(table);
    }
    if (!unread.isEmpty())
        return readColumns(unread);
    const QStringList matches = completionwords::candidates(text, typed, *catalog_);
    wordStart_ = typed.start;
    if (matches.isEmpty())
        return;
    if (matches.size() == 1)
        return insert(matches.front());
    static_cast<QStringListModel*>(completer_->model())->setStringList(matches);
    completer_->setCompletionPrefix(QString());
    QRect place = editor_->cursorRect();
    place.setWidth(completer_->popup()->sizeHintForColumn(0)
                   + completer_->popup()->verticalScrollBar()->sizeHint().width());
    completer_->complete(place);
    completer_->popup()->setCurrentIndex(completer_->completionModel()->index(0, 0));
}

void SqlCompletion::insert(const QString& name)
{
    QTextCursor cursor = editor_->textCursor();
    const int end = cursor.position();
    cursor.setPosition(int(wordStart_));
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.insertText(name);
    editor_->setTextCursor(cursor);
}
