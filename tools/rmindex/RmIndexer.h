// Adds a seek index to a RealMedia file that has none (as ffmpeg writes them): walks
// the packets of the DATA chunk, keeps for each stream the first keyframe and then
// the first keyframe at least an interval after the previous entry, and writes one
// INDX chunk per stream after the packets. PROP's index offset, the header count
// and the DATA chunk's size and packet count are set to match; whatever followed
// the last packet is dropped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool fn_bAddRealMediaIndex(const std::vector<uint8_t>& in, uint32_t intervalMs,
                           std::vector<uint8_t>& out, std::string* error = nullptr);
