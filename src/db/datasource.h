#pragma once

#include <QObject>

class TQuery;

// Links a data set to the controls that show it.
class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* parent = nullptr);

    TQuery* dataSet() const { return dataSet_; }
    void setDataSet(TQuery* dataSet) { dataSet_ = dataSet; }

private:
    TQuery* dataSet_ = nullptr;
};
