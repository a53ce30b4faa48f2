#pragma once

#include <QObject>

// Tells whoever listens that the window's thread began or ended waiting for
// the engine (a connect, a statement, a fetch), so that a long wait can be
// said.
class WaitNews : public QObject {
    Q_OBJECT
public:
    static WaitNews& instance();

signals:
    void waitBegan();
    void waitEnded();
};
