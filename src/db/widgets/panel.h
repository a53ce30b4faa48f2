#pragma once

#include <QFrame>
#include <QSize>

// A pane with a raised bevel one pixel wide. In a layout it asks for the
// size it was given (preferredSize); with a Fixed size policy on an axis it
// keeps that extent, bounded below by its own minimum size. Its contents do
// not set a minimum: a pane can be collapsed to nothing.
class TPanel : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QSize preferredSize READ preferredSize WRITE setPreferredSize)
public:
    explicit TPanel(QWidget* parent = nullptr);

    QSize preferredSize() const { return preferredSize_; }
    void setPreferredSize(const QSize& size);

    QSize sizeHint() const override { return preferredSize_; }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

private:
    QSize preferredSize_;
};
