#include "db/widgets/panel.h"

#include "db/widgets/accessiblefactory.h"

#include <QAccessibleWidget>

namespace {

// A pane groups controls; told as a frame, a screen reader would take it for
// a window of its own and ignore the focus of the controls inside it.
class PanelAccessible : public QAccessibleWidget {
public:
    explicit PanelAccessible(TPanel* panel) : QAccessibleWidget(panel, QAccessible::Grouping) {}
};

} // namespace

TPanel::TPanel(QWidget* parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    installAccessible<TPanel, PanelAccessible>();
}

void TPanel::setPreferredSize(const QSize& size)
{
    preferredSize_ = size;
    updateGeometry();
}
