// The payloads of the messages a program client sends, read with every length
// checked against the bytes that are really there. Texts come out clean (valid
// UTF-8, bounded); records carry only the kinds the protocol knows.
#pragma once

#include "ProgServerFrames.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum MessageRead { MESSAGE_OK, MESSAGE_BAD };

struct ClientLocalAddress {
    std::string sAddress;
    uint16_t usPort = 0;
};

// Type 100: address length, address text, port. Bad when the text does not fit.
[[nodiscard]] MessageRead fn_eReadLocalAddress(const uint8_t* payload, size_t size,
                                               ClientLocalAddress& address);

// Type 105: the count, then as many whole changes as are there, PROG_CHANGES_MAX at
// most. A change with an unknown code or kind is skipped; names are cut to
// PROGRAM_NAME_MAX bytes. Bad only when the count itself is missing.
[[nodiscard]] MessageRead fn_eReadChanges(const uint8_t* payload, size_t size,
                                          std::vector<ProgramChange>& changes);

// Type 104: the report text, as far as it is there (a length beyond the payload
// yields what arrived). Bad when the length itself is missing.
[[nodiscard]] MessageRead fn_eReadReport(const uint8_t* payload, size_t size,
                                         std::string_view& text);

// Type 103: the id the reply answers and the torrent file after it.
[[nodiscard]] MessageRead fn_eReadTorrentReply(const uint8_t* payload, size_t size, ProgramId& id,
                                               std::string_view& torrent);
