// Feeds a byte stream from a program client, in pieces whose sizes come from the
// input, to the server's contact (its frame decoder and message readers), and
// answers its change jobs with ids from the input. Checks what comes out: only
// torrent requests and one close request are sent, a refusal keeps nothing, names
// are clean and bounded. An input whose first byte is odd is the stream itself;
// otherwise it describes frames (type, payload size, payload) of the types a client
// sends, so that generated inputs reach every state.
#include "CByteBuffer.h"
#include "CProgContact.h"
#include "FuzzCheck.h"
#include "ServerLimits.h"
#include "ServerText.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {
constexpr uint8_t CLIENT_TYPES[] = {PROG_MSG_HANDSHAKE,     PROG_MSG_LOCAL_ADDRESS,
                                    PROG_MSG_CHANGES,       PROG_MSG_REPORT,
                                    PROG_MSG_TORRENT_REPLY, PROG_MSG_TORRENT_END};

std::string framedStream(const uint8_t* data, size_t size) {
    std::string stream;
    size_t at = 0;
    while (size - at >= 2) {
        const uint8_t type = CLIENT_TYPES[data[at] % std::size(CLIENT_TYPES)];
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        std::string payload(reinterpret_cast<const char*>(data + at + 2), length);
        if (type == PROG_MSG_HANDSHAKE && data[at] & 0x80)
            payload = PROG_HANDSHAKE_TEXT;
        const uint32_t frameLength = static_cast<uint32_t>(payload.size() + 1);
        for (int shift = 24; shift >= 0; shift -= 8)
            stream += static_cast<char>(frameLength >> shift);
        stream += static_cast<char>(type);
        stream += payload;
        at += 2 + length;
    }
    return stream;
}

// The frames the contact queued, taken out; false when a frame is broken.
bool takeSent(CProgContact& contact, std::vector<uint8_t>& types) {
    CByteBuffer& outbox = contact.fn_rOutbox();
    for (;;) {
        uint8_t type = 0;
        uint32_t size = 0;
        const ProgFrameState state = fn_eReadProgFrameHead(outbox.fn_pData(), outbox.fn_nLength(),
                                                           PROG_FRAME_MAX, type, size);
        if (state == PROG_FRAME_BAD)
            return false;
        if (state == PROG_FRAME_INCOMPLETE)
            return outbox.fn_nLength() == 0;
        if (type == PROG_MSG_TORRENT_REQUEST)
            check(size >= 4 && (size - 4) % 20 == 0 && (size - 4) / 20 <= PROG_REQUEST_IDS_MAX);
        else
            check(type == PROG_MSG_CLOSE && size == 0);
        types.push_back(type);
        check(outbox.fn_bDiscard(5 + size_t{size}));
    }
}

void checkJobs(CProgContact& contact, size_t streamSize) {
    for (const ContactJob& job : contact.fn_vTakeJobs()) {
        if (const auto* changes = std::get_if<ChangesJob>(&job)) {
            check(changes->sReportedAddress.size() <= PROG_ADDRESS_TEXT_MAX);
            for (const ProgramChange& change : changes->vChanges) {
                check(change.nCode <= CHANGE_REMOVED);
                const std::string_view name = fn_sProgramName(change.cRecord);
                check(name.size() <= PROGRAM_NAME_MAX);
                check(fn_sCleanText(name, PROGRAM_NAME_MAX) == name);
            }
        } else if (const auto* report = std::get_if<ReportJob>(&job)) {
            check(!report->sText.empty() && report->sText.size() <= streamSize);
        } else if (const auto* torrent = std::get_if<TorrentJob>(&job)) {
            check(torrent->sTorrent.size() <= PROGRAM_TORRENT_MAX);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const uint8_t step = data[1] | 1;
    const std::string built = data[0] % 2 ? std::string() : framedStream(data + 2, size - 2);
    const uint8_t* stream = data[0] % 2 ? data + 2 : reinterpret_cast<const uint8_t*>(built.data());
    const size_t length = data[0] % 2 ? size - 2 : built.size();

    CProgContact contact("192.0.2.1");
    std::vector<uint8_t> sent;
    bool answered = false;
    ContactStep last = STEP_CONTINUE;
    for (size_t at = 0, piece = 0; at < length && last != STEP_REFUSED; ++piece) {
        const size_t n = std::min<size_t>(1 + (step * (piece + 1)) % 61, length - at);
        last = contact.fn_eReceive(stream + at, n);
        at += n;
        checkJobs(contact, length);
        // The storage answers the first changes job with ids from the stream.
        if (!answered && contact.fn_eState() != CONTACT_REFUSED && at >= 20) {
            std::vector<ProgramId> missing(stream[at - 1] % 3);
            for (ProgramId& id : missing)
                std::copy(stream + at - 20, stream + at, id.begin());
            const ContactStep applied = contact.fn_eOnChangesApplied(missing);
            last = applied == STEP_CONTINUE ? last : applied;
            answered = true;
        }
        check(takeSent(contact, sent));
    }
    if (last == STEP_REFUSED) {
        check(contact.fn_eState() == CONTACT_REFUSED);
        check(contact.fn_nBuffered() == 0);
        check(!contact.fn_sRefusal().empty());
    }
    check(std::count(sent.begin(), sent.end(), PROG_MSG_CLOSE) <= 1);
    check(std::count(sent.begin(), sent.end(), PROG_MSG_TORRENT_REQUEST) <= 1);
    return 0;
}
