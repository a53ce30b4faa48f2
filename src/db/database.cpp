#include "database.h"

TDatabase::TDatabase(QObject* parent) : QObject(parent) {}

TDatabase::~TDatabase() = default;
