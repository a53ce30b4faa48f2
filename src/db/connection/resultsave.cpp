#include "db/connection/resultsave.h"

#include "db/connection/databaseerror.h"
#include "db/connection/query.h"
#include "db/connection/resultdrain.h"
#include "engine/results/resultexport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <filesystem>

namespace {

char delimiterFor(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    return suffix == u"tsv" || suffix == u"tab" ? '\t' : ',';
}

} // namespace

ResultSave::ResultSave(QObject* parent) : QObject(parent)
{
    progressTimer_.setInterval(progressIntervalMs);
    connect(&progressTimer_, &QTimer::timeout, this, [this] { emit progressed(rowsWritten()); });
}

void ResultSave::checkSavable(TQuery& query)
{
    const ResultDrain* reader = query.reader();
    if (!query.active() || !reader)
        throw DatabaseError(QCoreApplication::translate("ResultSave", "There is no result to save"), &query);
    if (reader->stopped())
        throw DatabaseError(QCoreApplication::translate("ResultSave",
                                                        "The reading of this result stopped before its end, so it "
                                                        "cannot be saved whole; run the statement again to save it"),
                            &query);
}

ResultSave::Outcome ResultSave::save(TQuery& query, const QString& fileName)
{
    checkSavable(query);
    ResultDrain* reader = query.reader();
    const std::filesystem::path path(QFile::encodeName(fileName).toStdString());
    const char delimiter = delimiterFor(fileName);
    written_ = 0;
    bool done = false;
    emit started();
    progressTimer_.start();
    auto failed = qScopeGuard([this] {
        progressTimer_.stop();
        emit this->failed(rowsWritten());
    });
    try {
        reader->readWith([&](ResultCache& cache, const std::atomic<bool>& stop) {
            done = engine::saveResult(cache, path, delimiter, stop, written_);
        });
    } catch (const engine::SaveError& e) {
        throw DatabaseError(QString::fromStdString(e.what()));
    }
    failed.dismiss();
    progressTimer_.stop();
    if (!done) {
        emit stopped(rowsWritten());
        return Outcome::Stopped;
    }
    emit saved(rowsWritten(), fileName);
    return Outcome::Saved;
}
