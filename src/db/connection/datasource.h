#pragma once

#include <QObject>
#include <QPointer>

class TQuery;

// Links a data set to the controls that show it: tells them when the data
// set opens and closes.
class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* parent = nullptr);

    TQuery* dataSet() const;
    // Links dataSet (or nothing); controls see the old one close and the new
    // one open when it already is.
    void setDataSet(TQuery* dataSet);

signals:
    void dataSetOpened();
    void dataSetClosed();

private:
    QPointer<TQuery> dataSet_;
};
