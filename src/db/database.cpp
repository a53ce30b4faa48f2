#include "database.h"

#include "engine/connection.h"

TDatabase::TDatabase(QObject* parent) : QObject(parent) {}

TDatabase::~TDatabase() = default;
