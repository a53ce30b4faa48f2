#include "databaseerror.h"

#include <QObject>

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

QString DatabaseError::message() const
{
    return component_.isEmpty() ? text_ : component_ + QStringLiteral(": ") + text_;
}
