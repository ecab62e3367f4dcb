#include "color/CCFCubeAxisOrder.h"

#include "base/Log.h"

#include <cmath>

namespace pellix {

namespace {

constexpr const char* kChannelNames[3] = {"red", "green", "blue"};

// An output channel's change along one axis must exceed its change along every other axis by
// this factor for that axis to count as its own.
constexpr double kClearlyMost = 1.25;

std::array<double, 3> channelsOf(const CCFColorDictionary& row)
{
    return {row.r, row.g, row.b};
}

} // namespace

std::array<uint64_t, 3> CCFCubeAxisOrder::slotsOfRows(const std::vector<CCFColorDictionary>& rows,
                                                      uint64_t edge)
{
    if (edge < 2 || rows.size() < edge * edge * edge)
        return completed({-1, -1, -1});
    std::optional<Slots> slots = fromFirstRows(rows, edge);
    if (!slots)
        slots = fromChangeAlongAxes(rows, edge);
    const std::array<uint64_t, 3> result = completed(slots.value_or(Slots{-1, -1, -1}));
    if (result != completed({-1, -1, -1})) {
        const char* fastestToSlowest[3];
        for (size_t c = 0; c < 3; ++c)
            fastestToSlowest[2 - result[c]] = kChannelNames[c];
        logf("Cube rows read with {} changing fastest, then {}, then {}", fastestToSlowest[0],
             fastestToSlowest[1], fastestToSlowest[2]);
    }
    return result;
}

std::optional<CCFCubeAxisOrder::Slots>
CCFCubeAxisOrder::fromFirstRows(const std::vector<CCFColorDictionary>& rows, uint64_t edge)
{
    // Walking from the first row, each output channel that starts to differ from the first
    // row's value is the next slower axis, provided it starts alone, the first within the first
    // N rows (along the fastest axis) and the second from row N on (where the middle axis takes
    // its first step) within the first N^2. Two channels starting in one row, a second one that
    // starts while only the fastest axis has moved, or an axis along which nothing changes,
    // leave the order to the other measure.
    const std::array<double, 3> first = channelsOf(rows.front());
    const uint64_t firstRowOfAxis[2] = {1, edge};
    const uint64_t lastRowOfAxis[2] = {edge - 1, edge * edge - 1};
    Slots slots{-1, -1, -1};
    int listed = 0;
    for (uint64_t i = 1; i <= lastRowOfAxis[1]; ++i) {
        const std::array<double, 3> row = channelsOf(rows[i]);
        int starting = -1;
        for (int c = 0; c < 3; ++c) {
            if (slots[c] >= 0 || static_cast<float>(row[c]) == static_cast<float>(first[c]))
                continue;
            if (starting >= 0 || i < firstRowOfAxis[listed] || i > lastRowOfAxis[listed])
                return std::nullopt;
            starting = c;
        }
        if (starting < 0)
            continue;
        slots[starting] = 2 - listed;
        if (++listed == 2)
            return slots;
    }
    return std::nullopt;
}

std::optional<CCFCubeAxisOrder::Slots>
CCFCubeAxisOrder::fromChangeAlongAxes(const std::vector<CCFColorDictionary>& rows, uint64_t edge)
{
    // Each output channel of a look that mostly keeps its channels changes most along the axis of
    // its own input. The change of every output channel is summed along each axis from the first
    // row; the order holds when every channel that changes has an axis of its own where it
    // changes clearly most. Looks whose outputs all follow the same mix of the inputs (a tinted
    // monochrome) have no such axes and keep the usual order.
    const uint64_t strideOfSlot[3] = {edge * edge, edge, 1};
    double change[3][3] = {}; // [channel][slot]
    for (int slot = 0; slot < 3; ++slot) {
        for (uint64_t k = 1; k < edge; ++k) {
            const std::array<double, 3> a = channelsOf(rows[(k - 1) * strideOfSlot[slot]]);
            const std::array<double, 3> b = channelsOf(rows[k * strideOfSlot[slot]]);
            for (int c = 0; c < 3; ++c)
                change[c][slot] += std::fabs(b[c] - a[c]);
        }
    }
    Slots slots{-1, -1, -1};
    bool taken[3] = {};
    for (int c = 0; c < 3; ++c) {
        int most = 0;
        for (int slot = 0; slot < 3; ++slot) {
            if (!std::isfinite(change[c][slot]))
                return std::nullopt;
            if (change[c][slot] > change[c][most])
                most = slot;
        }
        if (change[c][most] == 0)
            continue; // a flat channel takes whichever axis is left
        for (int slot = 0; slot < 3; ++slot) {
            if (slot != most && change[c][most] < kClearlyMost * change[c][slot])
                return std::nullopt;
        }
        if (taken[most])
            return std::nullopt;
        taken[most] = true;
        slots[c] = most;
    }
    return slots;
}

std::array<uint64_t, 3> CCFCubeAxisOrder::completed(Slots slots)
{
    bool taken[3] = {};
    for (int slot : slots) {
        if (slot >= 0)
            taken[slot] = true;
    }
    std::array<uint64_t, 3> result{};
    int free = 2;
    for (size_t c = 0; c < 3; ++c) {
        if (slots[c] < 0) {
            while (taken[free])
                --free;
            slots[c] = free;
            taken[free] = true;
        }
        result[c] = static_cast<uint64_t>(slots[c]);
    }
    return result;
}

} // namespace pellix
