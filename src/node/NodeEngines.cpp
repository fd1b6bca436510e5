/*
 * Starts and stops the node's engines as one unit. fn_bStart builds them in a fixed order and
 * returns at the first failure. The video-on-demand engine and the listener receive raw pointers
 * to engines built before them. The destructor undoes only what the flags and pointers show was
 * created, in reverse order, so a half-finished start is torn down by the same path as a full one.
 */
#include "NodeEngines.h"

#include "AppEnvironment.h"
#include "CBTVODLFS.h"
#include "CBTVODProtocol.h"
#include "CListener.h"
#include "CModuleVarRegistry.h"
#include "CProgClientProtocol.h"
#include "CTrackerProtocol.h"
#include "DataFolder.h"
#include "ModuleVarTypes.h"
#include "NetBuffers.h"

#include <filesystem>
#include <system_error>

namespace {
// The listening port when neither --port nor --set gave one.
constexpr const char* DEFAULT_LISTEN_PORT = "5656";
} // namespace

bool CNodeEngines::fn_bStart(const Needs& needs, std::string& error) {
    m_sDataFolder = ::fn_sDataFolder(AppEnvironment::fn_cFromProcess());
    std::error_code made;
    std::filesystem::create_directories(fn_sTorrentFolder(), made);
    std::filesystem::create_directories(m_sDataFolder + "movie/", made);
    if (made) {
        error = "cannot make the data folder " + m_sDataFolder + ": " + made.message();
        return false;
    }
    CModuleVarRegistry* registry = CModuleVarRegistry::fn_pGet();
    std::string port;
    // A missing or empty MAIN:g_nLISTEN_PORT is written back as 5656, so anything reading the
    // variable sees the port the listener opens.
    if (!registry->fn_bGetVar("MAIN:g_nLISTEN_PORT", port) || port.empty()) {
        port = DEFAULT_LISTEN_PORT;
        registry->fn_bSetVar("MAIN:g_nLISTEN_PORT", port);
    }
    fn_vCreateNetBuffers();
    // This is set right after the buffers exist, so the destructor frees them even when a later
    // engine fails.
    m_bBuffers = true;

    m_pTracker = std::make_unique<CTrackerProtocol>();
    if (!m_pTracker->fn_bStartTracker()) {
        error = "the tracker engine did not start";
        return false;
    }
    m_pStore = std::make_unique<CBTVODLFS>();
    m_pStore->fn_vInit(m_sDataFolder + "movie/");
    m_pPrograms = std::make_unique<CProgClientProtocol>();
    m_pPrograms->fn_vCreate();
    BTVODServices services;
    services.pBooster = m_pTracker.get();
    services.pStore = m_pStore.get();
    services.pProgramClient = m_pPrograms.get();
    // This engine holds the tracker, store and program client by raw pointer, which is why the
    // destructor resets it before them.
    m_pVod = std::make_unique<CBTVODProtocol>(services);
    if (!m_pVod->fn_bStart()) {
        error = "the video-on-demand engine did not start";
        return false;
    }

    m_pListener = std::make_unique<CListener>();
    std::string localAddress;
    if (registry->fn_bGetVar("MAIN:g_sLOCAL_IP", localAddress) && !localAddress.empty())
        m_pListener->fn_vSetLocalAddress(localAddress);
    const uint16_t listenPort = fn_usDecimalToU16(port);
    // A port text that converts to 0 counts as a failure before any open is tried.
    if (listenPort == 0 || !m_pListener->fn_bOpen(listenPort)) {
        error = "cannot listen on port " + port;
        return false;
    }
    m_pListener->fn_vRegisterProtocol(m_pVod.get());
    m_pListener->fn_vRegisterProtocol(m_pPrograms.get());
    if (!m_pListener->fn_bStart()) {
        error = "the listener did not start";
        return false;
    }
    // This is set only after a successful start, so the destructor never stops a listener that did
    // not run.
    m_bListening = true;
    if (needs.bProgramConnections) {
        if (!m_pPrograms->fn_bStart()) {
            error = "the program client did not start";
            return false;
        }
        m_bProgramConnections = true;
    }
    return true;
}

CNodeEngines::CNodeEngines() = default;

CNodeEngines::~CNodeEngines() {
    if (m_bListening)
        m_pListener->fn_vStop();
    if (m_bProgramConnections)
        m_pPrograms->fn_vStop();
    m_pListener.reset();
    m_pVod.reset();
    m_pPrograms.reset();
    m_pStore.reset();
    if (m_pTracker)
        m_pTracker->fn_vDeleteTracker();
    m_pTracker.reset();
    if (m_bBuffers)
        fn_vDeleteNetBuffers();
}
