// A wait for a block of the request window to complete that never holds a thread:
// a scheduling pass starts it, and each later pass asks whether it has ended, so the
// engine's timer thread goes on ticking every other pool meanwhile. A wait is a chain
// of steps; each step ends at the first block completed after it began or at its time
// limit, the next step then begins, and the last step's end is the wait's outcome.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class BlockWaitResult { Idle, Waiting, Completed, TimedOut };

class BlockWait {
public:
    // Begins a chain of steps with these time limits; `completions` is the window's
    // count of completed blocks now. An empty chain leaves the wait idle.
    void Start(std::vector<int64_t> stepMicros, uint64_t completions, int64_t nowMicros);
    // Moves the wait on. Waiting while a step runs; once the last step has ended, its
    // outcome, and the wait is idle again. Idle when no wait runs.
    [[nodiscard]] BlockWaitResult Poll(uint64_t completions, int64_t nowMicros);
    [[nodiscard]] bool IsWaiting() const { return m_nStep < m_vSteps.size(); }
    void Cancel();

private:
    void fn_vBeginStep(uint64_t completions, int64_t nowMicros);

    std::vector<int64_t> m_vSteps;
    size_t m_nStep = 0;
    uint64_t m_nBaseline = 0;
    int64_t m_nDeadline = 0;
};
