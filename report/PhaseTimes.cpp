#include "report/PhaseTimes.h"

#include <QHash>

namespace report {

namespace {
struct Store {
    QStringList order;
    QHash<QString, std::chrono::nanoseconds> elapsed;
};
Store& store() {
    static Store s;
    return s;
}
} // namespace

void PhaseTimes::Add(const QString& phase, std::chrono::nanoseconds elapsed) {
    Store& s = store();
    auto it = s.elapsed.find(phase);
    if (it == s.elapsed.end()) {
        s.order << phase;
        s.elapsed.insert(phase, elapsed);
    } else {
        *it += elapsed;
    }
}

QStringList PhaseTimes::Phases() {
    return store().order;
}

std::chrono::nanoseconds PhaseTimes::Elapsed(const QString& phase) {
    return store().elapsed.value(phase, std::chrono::nanoseconds(0));
}

void PhaseTimes::Reset() {
    store() = Store();
}

void PhaseTimer::Start(const QString& phase) {
    Stop();
    m_phase = phase;
    m_start = std::chrono::steady_clock::now();
}

void PhaseTimer::Stop() {
    if (m_phase.isEmpty()) return;
    PhaseTimes::Add(m_phase, std::chrono::steady_clock::now() - m_start);
    m_phase.clear();
}

} // namespace report
