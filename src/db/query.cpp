#include "query.h"

#include "resultcache.h"

TQuery::TQuery(QObject* parent) : QObject(parent) {}

TQuery::~TQuery() = default;
