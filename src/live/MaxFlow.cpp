/*
 * Keeps capacities and flows in two flat matrices indexed as from * nodes + to. AddCapacity fills
 * in capacities, Run repeatedly finds a shortest residual path by breadth-first search and pushes
 * that path's bottleneck, and FlowOn reads the result.
 */
#include "MaxFlow.h"

#include <algorithm>
#include <deque>

namespace {
// The bottleneck an augmenting path search starts from.
constexpr int32_t INITIAL_BOTTLENECK = 100000;
constexpr size_t NO_PARENT = SIZE_MAX;
} // namespace

MaxFlow::MaxFlow(size_t nodes)
    : m_nNodes(nodes), m_vCapacity(nodes * nodes, 0), m_vFlow(nodes * nodes, 0) {}

void MaxFlow::AddCapacity(size_t from, size_t to, int32_t capacity) {
    // Out-of-range nodes and non-positive capacities are ignored, and repeated calls on the same
    // edge add up.
    if (from < m_nNodes && to < m_nNodes && capacity > 0)
        m_vCapacity[from * m_nNodes + to] += capacity;
}

int32_t MaxFlow::FlowOn(size_t from, size_t to) const {
    if (from >= m_nNodes || to >= m_nNodes)
        return 0;
    return m_vFlow[from * m_nNodes + to];
}

int64_t MaxFlow::Run(size_t source, size_t sink) {
    if (source >= m_nNodes || sink >= m_nNodes || source == sink)
        return 0;
    int64_t total = 0;
    std::vector<size_t> parent(m_nNodes);
    std::vector<int32_t> bottleneck(m_nNodes);
    for (;;) {
        std::fill(parent.begin(), parent.end(), NO_PARENT);
        parent[source] = source;
        bottleneck[source] = INITIAL_BOTTLENECK;
        std::deque<size_t> queue{source};
        while (!queue.empty() && parent[sink] == NO_PARENT) {
            const size_t at = queue.front();
            queue.pop_front();
            for (size_t next = 0; next < m_nNodes; ++next) {
                // A reverse entry starts at capacity 0 but gets negative flow when a path uses its
                // forward edge, and the resulting residual lets a later path cancel that flow.
                const int32_t residual =
                    m_vCapacity[at * m_nNodes + next] - m_vFlow[at * m_nNodes + next];
                if (parent[next] != NO_PARENT || residual <= 0)
                    continue;
                parent[next] = at;
                bottleneck[next] = std::min(bottleneck[at], residual);
                queue.push_back(next);
            }
        }
        if (parent[sink] == NO_PARENT)
            return total;
        const int32_t pushed = bottleneck[sink];
        for (size_t at = sink; at != source; at = parent[at]) {
            m_vFlow[parent[at] * m_nNodes + at] += pushed;
            // The reverse entry goes down by the same amount, which keeps flow antisymmetric.
            m_vFlow[at * m_nNodes + parent[at]] -= pushed;
        }
        total += pushed;
    }
}
