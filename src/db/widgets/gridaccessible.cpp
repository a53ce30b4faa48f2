#include "db/widgets/gridaccessible.h"

#include "db/widgets/gridview.h"

namespace {

QAccessibleInterface* accessibleGrid(const QString&, QObject* object)
{
    if (auto* view = qobject_cast<GridView*>(object))
        return new GridAccessible(view);
    return nullptr;
}

} // namespace

GridAccessible::GridAccessible(GridView* view) : QAccessibleWidget(view, QAccessible::Table) {}

void GridAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(&accessibleGrid);
        return true;
    }();
    (void)installed;
}
