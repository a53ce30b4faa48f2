#include "db/connection/databaseerror.h"

#include "engine/sql/quotedvalue.h"

#include <QObject>

QString quotedValue(const QString& value)
{
    // A character takes at most two UTF-16 units, so this prefix holds one
    // character more than the limit whenever the value is longer.
    const QString prefix = value.left(2 * qsizetype(engine::quotedCharacterLimit) + 2);
    return QString::fromStdString(engine::quotedValue(prefix.toStdString()));
}

DatabaseError::DatabaseError(const QString& text, const QObject* component)
    : text_(text), component_(component ? component->objectName() : QString())
{
    utf8_ = message().toUtf8();
}

DatabaseError::DatabaseError(const QString& text, StatementPlace place)
    : DatabaseError(text)
{
    place_ = place;
}

DatabaseError DatabaseError::cancellation(const QString& text, const QObject* component)
{
    DatabaseError error(text, component);
    error.cancelled_ = true;
    return error;
}

QString DatabaseError::message() const
{
    return component_.isEmpty() ? text_ : component_ + QStringLiteral(": ") + text_;
}

DatabaseError DatabaseError::withLineBelow(const QString& line, StatementPlace place) const
{
    DatabaseError error = *this;
    error.text_ += u'\n' + line;
    if (!error.place_)
        error.place_ = place;
    error.utf8_ = error.message().toUtf8();
    return error;
}
