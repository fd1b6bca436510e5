/*
 * Start stores the chain and opens step 0. Poll ends a step when the completion count moves off
 * that step's baseline or the clock reaches its deadline, and then opens the next step from the
 * current count. Emptying the chain, by Cancel or at the end of the last step, is what makes
 * IsWaiting false.
 */
#include "BlockWait.h"

#include <utility>

void BlockWait::Start(std::vector<int64_t> stepMicros, uint64_t completions, int64_t nowMicros) {
    m_vSteps = std::move(stepMicros);
    m_nStep = 0;
    if (IsWaiting())
        fn_vBeginStep(completions, nowMicros);
}

void BlockWait::fn_vBeginStep(uint64_t completions, int64_t nowMicros) {
    m_nBaseline = completions;
    // Callers keep m_nStep below the chain's size, so the index is valid here.
    m_nDeadline = nowMicros + m_vSteps[m_nStep];
}

BlockWaitResult BlockWait::Poll(uint64_t completions, int64_t nowMicros) {
    if (!IsWaiting())
        return BlockWaitResult::Idle;
    const bool completed = completions != m_nBaseline;
    if (!completed && nowMicros < m_nDeadline)
        return BlockWaitResult::Waiting;
    if (++m_nStep < m_vSteps.size()) {
        fn_vBeginStep(completions, nowMicros);
        return BlockWaitResult::Waiting;
    }
    m_vSteps.clear();
    m_nStep = 0;
    // With limits {100, 300} started at t=0, a completion seen at t=50 ends step 0 and sets a
    // deadline of 350. With no further completion, a Poll at t=350 returns TimedOut.
    return completed ? BlockWaitResult::Completed : BlockWaitResult::TimedOut;
}

void BlockWait::Cancel() {
    m_vSteps.clear();
    m_nStep = 0;
}
