#pragma once

#include <QPointer>

#include <climits>
#include <QStringList>
#include <QWidget>

class TDBGrid;

// The news of the grid, painted on its viewport in the grid's font and the
// palette's quiet text colour: a block of lines at the top left while the
// grid has no cells, or lines in the bottom right corner, of which those
// that meet no cell are drawn, the last line first. It takes no input, and
// the grid's accessible description says the same. To assistive technology
// it is a notification whose name is the news: announce() has a screen
// reader speak it, wherever the focus is.
// While the grid has no rows, the wheel over it and the keys that move
// through rows ask the block's owner to show other lines of it
// (scrollRequested), for a list longer than the viewport.
class GridNotice : public QWidget {
    Q_OBJECT
public:
    explicit GridNotice(TDBGrid& grid);

    // Lines shown while the grid is empty.
    void showLines(const QStringList& lines);
    // Lines in the corner, beside or below the cells.
    void showCornerLines(const QStringList& lines);
    void showCornerLine(const QString& line) { showCornerLines({line}); }
    void clear();
    // Has assistive technology tell the news now shown.
    void announce();
    // A text kept in the grid's description until the news changes (the
    // last failure's message, which the error box showed and took away).
    void describeAlso(const QString& detail);

    const QStringList& lines() const { return lines_; }
    bool inCorner() const { return corner_; }
    // How many lines of the block the viewport shows.
    int linesThatFit() const;
    // Where the text is drawn in the viewport; empty when nothing is.
    QRect shownRect() const;

    static constexpr int margin = 4;

signals:
    // Lines further down (lines > 0) or up (< 0) are asked for; toEnd and
    // toStart are the farthest one can ask.
    void scrollRequested(int lines);
    // The viewport changed size, and so did linesThatFit().
    void resized();

public:
    static constexpr int toEnd = INT_MAX / 2;
    static constexpr int toStart = -toEnd;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void setNews(const QStringList& lines, bool corner);
    void describe();
    // The lines a key or the wheel asks for while the grid has no rows; 0 for none.
    int scrollOf(const QEvent* event) const;
    QRect blockRect() const;
    // Where the last `lines` lines go in the corner.
    QRect cornerRect(int lines) const;
    // How many of the last lines are drawn, and where.
    int shownLines(QRect* where) const;

    QPointer<TDBGrid> grid_;
    QString description_; // the grid's own description, without news
    QStringList lines_;
    QString detail_;
    bool corner_ = false;
};
