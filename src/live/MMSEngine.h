// The local stream server: hands the live channel to the media player in the
// "$H"/"$D" framing of streaming media over HTTP, and on a source node holds the
// connection to the origin stream server. It takes every incoming connection whose
// first bytes are "GET" in any case.
#pragma once

#include "CProtocol.h"
#include "MMSClientsMgr.h"

#include <memory>
#include <string>

class CNetEngine;
class ModuleMediatorInterface;

class MMSEngine : public CProtocol {
public:
    MMSEngine(CNetEngine* engine, ModuleMediatorInterface* mediator);
    ~MMSEngine() override;

    CConnection* fn_bOfferConnection(CConnection* pending) override;
    // The origin URL of a source node; empty on a viewer.
    void OpenStreamSource(const std::string& url) { m_pPool->SetOrigin(url); }
    ModuleMediatorInterface* GetMediator() const { return m_pMediator; }
    MMSClientsMgr& GetPool() { return *m_pPool; }

private:
    std::unique_ptr<MMSClientsMgr> m_pPool;
    ModuleMediatorInterface* m_pMediator;
};
