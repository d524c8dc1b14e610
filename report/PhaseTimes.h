#pragma once
// Time spent per phase of opening and building a report, summed over a run;
// the headless probe prints it with --time. Recording costs one clock read per
// phase change, so the phases stay on in every build.

#include <QString>
#include <QStringList>
#include <chrono>

namespace report {

class PhaseTimes {
public:
    static void Add(const QString& phase, std::chrono::nanoseconds elapsed);
    // The phases in the order they were first recorded.
    static QStringList Phases();
    static std::chrono::nanoseconds Elapsed(const QString& phase);
    static void Reset();
};

// Times one phase after the other: Start ends the running phase and begins the
// next; Stop (or the end of the timer's scope) ends the running one.
class PhaseTimer {
public:
    PhaseTimer() = default;
    explicit PhaseTimer(const QString& phase) { Start(phase); }
    ~PhaseTimer() { Stop(); }
    PhaseTimer(const PhaseTimer&) = delete;
    PhaseTimer& operator=(const PhaseTimer&) = delete;

    void Start(const QString& phase);
    void Stop();

private:
    QString m_phase;
    std::chrono::steady_clock::time_point m_start;
};

} // namespace report
