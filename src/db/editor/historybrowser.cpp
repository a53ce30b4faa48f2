#include "db/editor/historybrowser.h"

#include "db/connection/memotext.h"
#include "db/history/statementhistory.h"

#include <QPlainTextEdit>
#include <QTextCursor>

HistoryBrowser::HistoryBrowser(QPlainTextEdit& editor, StatementHistory& history)
    : QObject(&editor), editor_(&editor), history_(history)
{
}

void HistoryBrowser::older()
{
    follow();
    if (position_ > 0)
        show(position_ - 1);
}

void HistoryBrowser::newer()
{
    follow();
    if (position_ < matches_.size())
        show(position_ + 1);
}

void HistoryBrowser::restart()
{
    position_ = -1;
}

void HistoryBrowser::follow()
{
    const QString text = memoText(*editor_);
    if (position_ >= 0 && text == shown_)
        return;
    typed_ = text;
    matches_.clear();
    for (const QString& entry : history_.entries()) {
        if (entry.startsWith(typed_) && entry != typed_ && (matches_.isEmpty() || matches_.back() != entry))
            matches_.append(entry);
    }
    position_ = matches_.size();
    shown_ = text;
}

void HistoryBrowser::show(qsizetype position)
{
    position_ = position;
    shown_ = position_ == matches_.size() ? typed_ : matches_.at(position_);
    // As typing would change it, so that Ctrl+Z brings back the text before.
    QTextCursor cursor(editor_->document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(shown_);
    editor_->setTextCursor(cursor);
}
