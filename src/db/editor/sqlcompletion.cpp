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
    const auto forget = [this] { catalog_.reset(); };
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
    if (catalog_)
        return offer();
    waiting_ = true;
    waitingRevision_ = editor_->document()->revision();
    waitingPosition_ = editor_->textCursor().position();
    if (reading_ > 0)
        return;
    ++reading_;
    readCompletionCatalog(*database_, this,
                          [this](std::optional<CompletionCatalog> catalog) { catalogRead(std::move(catalog)); });
}

// Offers what the waiting Ctrl+Space asked for, unless the editor moved on.
void SqlCompletion::catalogRead(std::optional<CompletionCatalog> catalog)
{
    --reading_;
    catalog_ = std::move(catalog);
    const bool unchanged = editor_ && editor_->document()->revision() == waitingRevision_
        && editor_->textCursor().position() == waitingPosition_;
    if (catalog_ && waiting_ && unchanged)
        offer();
    waiting_ = false;
}

void SqlCompletion::offer()
{
    const QString text = memoText(*editor_);
    const QTextCursor cursor = editor_->textCursor();
    const completionwords::Typed typed = completionwords::typedAt(text, cursor.position());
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
