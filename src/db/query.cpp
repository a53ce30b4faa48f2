#include "query.h"

TQuery::TQuery(QObject* parent) : QObject(parent) {}

TQuery::~TQuery() = default;
