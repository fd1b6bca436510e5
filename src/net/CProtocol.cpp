/*
 * Moves a pending connection into a protocol engine's pool once its first received bytes match an
 * expected opening.
 */
#include "CProtocol.h"

#include "CBufferGuard.h"
#include "CByteBuffer.h"
#include "CConnection.h"
#include "CConnectionsPool.h"

#include <cstring>

CConnection* CProtocol::fn_pTakeOverIfOpening(CConnection* pending, const void* opening,
                                              size_t length, bool stripOpening,
                                              CConnectionsPool* pool,
                                              const std::function<void(CConnection*)>& prepare) {
    if (!pending || !pool)
        return nullptr;
    auto matches = [&](CByteBuffer* buffer) {
        // With length 4 and only 3 bytes received this is false, so the caller gets null and the
        // pending connection is left untouched.
        return buffer && buffer->fn_nLength() >= length &&
               std::memcmp(buffer->fn_pData(), opening, length) == 0;
    };
    // This first check, under a short-lived guard, avoids creating a connection for bytes that do
    // not match; the match is decided again under the guard that also strips the bytes.
    if (!matches(CRecvBufferGuard(*pending).fn_pBuffer()))
        return nullptr;
    CConnection* connection = pool->fn_pCreateConnection();
    if (!connection)
        return nullptr;
    bool moved;
    {
        CRecvBufferGuard guard(*pending);
        CByteBuffer* buffer = guard.fn_pBuffer();
        moved = matches(buffer);
        if (moved && stripOpening)
            buffer->fn_bDiscard(length);
    }
    // Bytes that arrive meanwhile stay behind the stripped opening and move along.
    if (moved)
        pending->fn_pGetPool()->fn_vLeavePollSets(pending);
    moved = moved && connection->fn_bMoveFrom(pending);
    // When the bytes no longer match or the move fails, the fresh connection is destroyed and
    // never reaches the pool.
    if (!moved) {
        connection->fn_vDestroy();
        return nullptr;
    }
    if (prepare)
        prepare(connection);
    pool->fn_vAddConnection(connection);
    return connection;
}
