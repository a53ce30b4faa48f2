#include "db/widgets/panel.h"

TPanel::TPanel(QWidget* parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
}

void TPanel::setPreferredSize(const QSize& size)
{
    preferredSize_ = size;
    updateGeometry();
}
