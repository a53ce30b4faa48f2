// Appends entries to a history as a second program would:
// historywriter FILE TAG COUNT adds "TAG 1" to "TAG COUNT".

#include "db/history/statementhistory.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 4)
        return 2;
    StatementHistory history(QString::fromLocal8Bit(argv[1]));
    const QString tag = QString::fromLocal8Bit(argv[2]);
    const int count = QString::fromLocal8Bit(argv[3]).toInt();
    for (int i = 1; i <= count; ++i)
        history.add(tag + u' ' + QString::number(i));
    if (const QString failure = history.takeFailure(); !failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", failure.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
