/*
 * Builds the byte strings a program client sends, for tests that play its part against the server.
 * Each payload is written into a CByteBuffer by the client's own writer functions, copied out by
 * bytesOf and wrapped by pt::progFrameBytes with its message type. As a result the tests send
 * exactly the bytes the client would. openingFrames joins the handshake, local address, changes
 * and report frames into one string, in that order. makeTestTorrent builds a torrent through the
 * tt helpers and records its info-hash.
 */
#include "ClientFrames.h"
#include "TestDigest.h"

#include "CByteBuffer.h"
#include "ProgTestSupport.h"
#include "TorrentBuilder.h"

#include <cstring>

namespace st {

namespace {
std::string bytesOf(const CByteBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.fn_pData()), buffer.fn_nLength());
}
} // namespace

ProgramRecord programRecord(const std::string& name, uint8_t idByte, int32_t kind) {
    ProgramId id;
    // Every byte of the id is idByte, so tests tell programs apart by one byte.
    id.fill(idByte);
    return programRecord(name, id, kind);
}

ProgramRecord programRecord(const std::string& name, const ProgramId& id, int32_t kind) {
    ProgramRecord record;
    fn_vSetProgramName(record, name);
    // Copies all of the id's bytes into the record's fixed id field.
    std::memcpy(record.aId, id.data(), id.size());
    record.nKind = kind;
    return record;
}

std::string handshakeFrame() {
    return pt::progFrameBytes(PROG_MSG_HANDSHAKE, PROG_HANDSHAKE_TEXT);
}

std::string localAddressFrame(const std::string& address, uint16_t port) {
    CByteBuffer payload;
    (void)fn_bAppendLocalAddress(payload, address, port);
    return pt::progFrameBytes(PROG_MSG_LOCAL_ADDRESS, bytesOf(payload));
}

std::string changesFrame(const std::vector<ProgramChange>& changes) {
    CByteBuffer payload;
    (void)fn_bAppendChanges(payload, changes);
    return pt::progFrameBytes(PROG_MSG_CHANGES, bytesOf(payload));
}

std::string reportFrame(const std::string& text) {
    CByteBuffer payload;
    (void)fn_bAppendReport(payload, text);
    return pt::progFrameBytes(PROG_MSG_REPORT, bytesOf(payload));
}

std::string torrentReplyFrame(const ProgramId& id, const std::string& torrent) {
    // The reply payload is the raw id bytes followed at once by the torrent file, with no length
    // between them; the reader splits at the id's size.
    return pt::progFrameBytes(PROG_MSG_TORRENT_REPLY,
                              std::string(reinterpret_cast<const char*>(id.data()), id.size()) +
                                  torrent);
}

std::string torrentEndFrame() {
    // A frame with its type and no payload.
    return pt::progFrameBytes(PROG_MSG_TORRENT_END, "");
}

std::string openingFrames(const std::vector<ProgramChange>& changes, const std::string& report) {
    // The address is from the range kept for documentation, and the port is fixed, so server-side
    // expectations can name them.
    return handshakeFrame() + localAddressFrame("192.0.2.10", 7001) + changesFrame(changes) +
           reportFrame(report);
}

TestTorrent makeTestTorrent(const std::string& name, int64_t length) {
    const std::string info = tt::singleInfo(name, length);
    TestTorrent torrent;
    torrent.sBytes = tt::torrent(info, {{"announce", tt::str("http://127.0.0.1:6969/announce")}});
    // The info-hash is the SHA-1 of the info dictionary alone, not of the whole file, as in
    // BitTorrent.
    const std::string hash = fn_sSha1(info);
    // Copies as many digest bytes as aHash holds.
    std::memcpy(torrent.aHash.data(), hash.data(), torrent.aHash.size());
    return torrent;
}

} // namespace st
