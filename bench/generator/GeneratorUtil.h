#pragma once
// What the writers of the sample data share: a random number generator that
// gives the same numbers on every machine, and field definitions.

#include "platform/dbase/DbfTable.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace samplegen {

// SplitMix64: the same numbers on every machine (the standard distributions
// are not the same from one library to the next).
class Rng {
public:
    explicit Rng(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    int below(int n) { return int(((next() >> 32) * std::uint64_t(n)) >> 32); }
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    bool percent(int p) { return below(100) < p; }
    // An index by weights.
    int weighted(const std::vector<int>& weights) {
        int total = 0;
        for (int w : weights)
            total += w;
        int r = below(total);
        for (std::size_t i = 0; i < weights.size(); ++i) {
            if (r < weights[i]) return int(i);
            r -= weights[i];
        }
        return int(weights.size()) - 1;
    }

private:
    std::uint64_t m_state;
};

inline dbase::FieldDef field(const char* name, dbase::FieldType type, int length = 0, int decimals = 0) {
    dbase::FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.length = length;
    f.decimals = decimals;
    return f;
}

} // namespace samplegen
