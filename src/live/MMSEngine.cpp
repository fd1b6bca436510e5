/*
 * Claims an incoming connection for the stream server by its first three bytes and passes it to
 * the server's pool.
 */
#include "MMSEngine.h"

#include "CByteBuffer.h"
#include "CConnection.h"

#include <cctype>
#include <cstring>

MMSEngine::MMSEngine(CNetEngine* engine, ModuleMediatorInterface* mediator)
    : m_pPool(std::make_unique<MMSClientsMgr>(engine, this)), m_pMediator(mediator) {}

MMSEngine::~MMSEngine() = default;

CConnection* MMSEngine::fn_bOfferConnection(CConnection* pending) {
    uint8_t opening[3];
    CByteBuffer* buffer = pending->fn_pLockRecvBuffer();
    // With fewer than three bytes buffered nothing is claimed yet. The bytes are copied out so the
    // comparison runs after the buffer is unlocked.
    bool request = buffer && buffer->fn_nLength() >= sizeof(opening);
    if (request)
        std::memcpy(opening, buffer->fn_pData(), sizeof(opening));
    pending->fn_vUnlockRecvBuffer();
    for (size_t i = 0; request && i < sizeof(opening); ++i)
        request = std::toupper(opening[i]) == "GET"[i];
    if (!request)
        return nullptr;
    // The request stays in the buffer: the new connection reads it whole.
    return fn_pTakeOverIfOpening(pending, opening, sizeof(opening), false, m_pPool.get());
}
