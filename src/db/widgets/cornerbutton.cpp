#include "db/widgets/cornerbutton.h"

#include <QPainter>
#include <QStyleOptionHeader>

CornerButton::CornerButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void CornerButton::paintEvent(QPaintEvent*)
{
    QStyleOptionHeader option;
    option.initFrom(this);
    option.state = QStyle::State_None;
    if (isEnabled())
        option.state |= QStyle::State_Enabled;
    if (isActiveWindow())
        option.state |= QStyle::State_Active;
    if (isDown())
        option.state |= QStyle::State_Sunken;
    option.rect = rect();
    option.position = QStyleOptionHeader::OnlyOneSection;
    QPainter painter(this);
    style()->drawControl(QStyle::CE_Header, &option, &painter, this);
}
