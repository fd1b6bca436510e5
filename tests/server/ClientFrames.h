// The frames a program client sends, built with the program client's own payload
// writers, and a hand-made torrent with its info-hash.
#pragma once

#include "ProgServerFrames.h"

#include <string>
#include <vector>

namespace st {

ProgramRecord programRecord(const std::string& name, uint8_t idByte, int32_t kind);
ProgramRecord programRecord(const std::string& name, const ProgramId& id, int32_t kind);

std::string handshakeFrame();
std::string localAddressFrame(const std::string& address, uint16_t port);
std::string changesFrame(const std::vector<ProgramChange>& changes);
std::string reportFrame(const std::string& text);
std::string torrentReplyFrame(const ProgramId& id, const std::string& torrent);
std::string torrentEndFrame();
// What the program client sends on connecting, in its order.
std::string openingFrames(const std::vector<ProgramChange>& changes, const std::string& report);

struct TestTorrent {
    std::string sBytes;
    ProgramId aHash{};
};
// A single-file torrent of that name, written by hand (not by the code under test).
TestTorrent makeTestTorrent(const std::string& name, int64_t length = 100000);

} // namespace st
