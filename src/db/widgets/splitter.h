#pragma once

#include <QPointer>
#include <QWidget>

class TPanel;

// A thin divider in a box layout that resizes the pane aligned to one side
// of it. While the mouse drags it only a hatched line moves; the pane takes
// its new size on release. Esc cancels a drag. A drag that would leave the
// pane minSize or smaller collapses it to nothing, and one cannot leave the
// pane on the other side smaller than minSize; the pane's own minimum size
// then applies. It takes the focus on a click (never by Tab, so the window's
// Tab order stays that of its controls), and with the focus the arrows move
// it by keyStep pixels, or by one with Shift; Esc gives the focus back.
class TSplitter : public QWidget {
    Q_OBJECT
    Q_PROPERTY(Side side READ side WRITE setSide)
public:
    // Where the resized pane sits: Top and Left resize the pane before the
    // splitter in its parent's layout, Bottom and Right the pane after it.
    enum Side { Top, Bottom, Left, Right };
    Q_ENUM(Side)

    static constexpr int minSize = 30;
    static constexpr int keyStep = 8;

    explicit TSplitter(QWidget* parent = nullptr);
    ~TSplitter() override;

    Side side() const { return side_; }
    void setSide(Side side);

    bool dragging() const { return !line_.isNull(); }

    // The resized pane's extent along the splitter's axis, and its largest.
    int paneSize() const;
    int largestPaneSize() const;
    // Gives the pane size (collapsed when minSize or smaller), as a drag would.
    void resizePane(int size);
    // Takes the focus from the keyboard, to be moved with the arrows; Esc
    // gives it back to returnTo.
    void takeKeyboardFocus(QWidget* returnTo);
    QWidget* focusReturn() const { return focusBefore_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Watches the application's key presses for Esc while a drag runs.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool vertical() const { return side_ == Top || side_ == Bottom; }
    int sign() const { return side_ == Top || side_ == Left ? 1 : -1; }
    int along(const QPoint& point) const { return vertical() ? point.y() : point.x(); }
    int extent(const QWidget& widget) const { return vertical() ? widget.height() : widget.width(); }
    QWidget* neighbour(int offset) const;
    TPanel* pane() const;
    QWidget* oppositePane() const;
    // How far a key moves the splitter along its axis; 0 for other keys.
    int keyShift(const QKeyEvent& event) const;

    // The pane's size for the mouse at pos (in this widget's coordinates).
    int splitSize(const QPoint& pos) const;
    void moveLine(int size);
    void endDrag();

    Side side_ = Left;
    QPointer<QWidget> line_;
    int pressPos_ = 0;
    int startSize_ = 0;
    int maxSize_ = 0;
    int size_ = 0;
    QPointer<QWidget> focusBefore_;
};
