#pragma once
// The event loop in widget tests: run it for a while, or until something holds.

#include <QCoreApplication>
#include <QElapsedTimer>

namespace testsupport {

// Runs the event loop for `ms` milliseconds (once at the least).
inline void pump(int ms) {
    QElapsedTimer t;
    t.start();
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    while (t.elapsed() < ms);
}

// Runs the event loop until `pred` holds or `ms` milliseconds have passed; what `pred` says then.
template <class Pred> bool waitFor(Pred pred, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return pred();
}

} // namespace testsupport
