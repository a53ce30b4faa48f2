#pragma once

#include <QTableView>

class TDataSource;

// A read-only grid that shows what its data source's data set has open.
class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);

    TDataSource* dataSource() const { return dataSource_; }
    void setDataSource(TDataSource* source) { dataSource_ = source; }

private:
    TDataSource* dataSource_ = nullptr;
};
