#pragma once

#include <QAbstractButton>

// The button where a grid's title row meets its row indicator, drawn as an
// empty header section; a click on it selects every cell.
class CornerButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CornerButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
