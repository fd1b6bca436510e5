// Maximum flow on a small network by breadth-first augmenting paths (Edmonds-Karp).
// Capacities live in an adjacency matrix, which suits the few hundred nodes of a
// request assignment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class MaxFlow {
public:
    explicit MaxFlow(size_t nodes);

    void AddCapacity(size_t from, size_t to, int32_t capacity);
    // Runs to the maximum and returns the total flow from `source` to `sink`.
    int64_t Run(size_t source, size_t sink);
    // The flow the computed maximum sends along from -> to.
    [[nodiscard]] int32_t FlowOn(size_t from, size_t to) const;

private:
    size_t m_nNodes;
    std::vector<int32_t> m_vCapacity;
    std::vector<int32_t> m_vFlow;
};
