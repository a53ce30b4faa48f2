#include "datasource.h"

TDataSource::TDataSource(QObject* parent) : QObject(parent) {}
