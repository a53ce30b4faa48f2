#include "dbgrid.h"

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent) {}
