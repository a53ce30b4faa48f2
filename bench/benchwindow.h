#pragma once

#include "ui/Unit1.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <string>

// The program's main window, shown offscreen and driven as a user would:
// the statement goes into Memo1, RunBtnClick runs it, keys go to the grid.
// Each step waits until the grid has painted what it leads to.
class BenchWindow : public QObject {
public:
    BenchWindow();

    // What "Открыть БД" does once a file in directory is chosen.
    void openDirectory(const QString& directory);
    // Connects MainDB with its definition as it stands; the password comes
    // from the environment (PGPASSWORD), so no login dialog is shown.
    void openWithoutLogin();

    // Runs sql; returns the ms until the grid has painted its first screen.
    double runToFirstScreen(const QString& sql);
    // Ctrl+End in the grid; returns the ms until the last row is painted.
    double goToLastRow();
    // Ctrl+Home in the grid, back to the first row.
    void goToFirstRow();
    // Runs sql and presses Ctrl+End; returns the ms from the run to the
    // painted last row.
    double runToLastRow(const QString& sql);

    std::size_t rowsRead() const;

    TMainFrm& window() { return window_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void waitForPaint();
    void waitForFirstScreen();

    TMainFrm window_;
    int paints_ = 0;
};

// The least ms to the first screen of "SELECT * FROM big" over `rounds`
// rounds, each opening the small and then the big directory in one window.
struct FirstScreens {
    double big;
    double small;
};
FirstScreens bestFirstScreens(const std::string& bigDirectory, const std::string& smallDirectory,
                              int rounds);
