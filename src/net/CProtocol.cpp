#include "CProtocol.h"

#include "CByteBuffer.h"
#include "CConnection.h"
#include "CConnectionsPool.h"

#include <cstring>

CConnection* CProtocol::fn_pTakeOverIfOpening(CConnection* pending, const void* opening,
                                              size_t length, bool stripOpening,
                                              CConnectionsPool* pool) {
    if (!pending || !pool)
        return nullptr;
    auto matches = [&](CByteBuffer* buffer) {
        return buffer && buffer->fn_nLength() >= length &&
               std::memcmp(buffer->fn_pData(), opening, length) == 0;
    };
    bool match = matches(pending->fn_pLockRecvBuffer());
    pending->fn_vUnlockRecvBuffer();
    if (!match)
        return nullptr;
    CConnection* connection = pool->fn_pCreateConnection();
    if (!connection)
        return nullptr;
    CByteBuffer* buffer = pending->fn_pLockRecvBuffer();
    bool moved = matches(buffer);
    if (moved && stripOpening)
        buffer->fn_bDiscard(length);
    if (moved)
        pending->fn_pGetPool()->fn_vLeavePollSets(pending);
    moved = moved && connection->fn_bMoveFrom(pending);
    pending->fn_vUnlockRecvBuffer();
    if (!moved) {
        connection->fn_vDestroy();
        return nullptr;
    }
    pool->fn_vAddConnection(connection);
    return connection;
}
