#include "db/connection/datasource.h"

#include "db/connection/query.h"

TDataSource::TDataSource(QObject* parent) : QObject(parent) {}

TQuery* TDataSource::dataSet() const
{
    return dataSet_;
}

void TDataSource::setDataSet(TQuery* dataSet)
{
    if (dataSet == dataSet_)
        return;
    if (dataSet_) {
        disconnect(dataSet_, nullptr, this, nullptr);
        if (dataSet_->active())
            emit dataSetClosed();
    }
    dataSet_ = dataSet;
    if (!dataSet_)
        return;
    connect(dataSet_, &TQuery::opened, this, &TDataSource::dataSetOpened);
    connect(dataSet_, &TQuery::closed, this, &TDataSource::dataSetClosed);
    if (dataSet_->active())
        emit dataSetOpened();
}
