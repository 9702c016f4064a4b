#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP end the program through its event loop: the handler only writes a byte to a
// pipe, and the loop reads it and emits quitRequested(). A signal that comes while the program is still
// starting waits in the pipe until the loop runs. One per process.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    // The signal that arrived last; 0 before any.
    int lastSignal() const { return m_last; }

signals:
    void quitRequested(int signal);

private:
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
    int m_last = 0;
};
