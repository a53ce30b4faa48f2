#include "db/connection/errormessage.h"

#include "db/connection/databaseerror.h"

QString exceptionMessage(const std::exception& failure)
{
    if (const auto* databaseError = dynamic_cast<const DatabaseError*>(&failure))
        return withFullStop(databaseError->message());
    return withFullStop(QString::fromUtf8(failure.what()));
}

QString withFullStop(const QString& text)
{
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        return text + QLatin1Char('.');
    return text;
}
