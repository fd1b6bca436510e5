/*
 * Passes the origin URL to the stream server only on source nodes.
 */
#include "MMSSource.h"

#include "ModuleMediatorInterface.h"

void MMSSource::Start(LiveChannel&) {
    m_pMediator->OpenStreamSource(m_bSourceRole ? m_sSourceUrl : std::string());
}
