// A started bridge on fake engines in a temporary data folder, with a recording
// frame attached and a recording panel.
#pragma once

#include "BridgeFakes.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

class BridgeFixture : public ::testing::Test {
protected:
    BridgeFixture();
    // Starts the engines; `prepare` runs on the fake before the start.
    void fn_vStart();
    // Opens a fake torrent of the hash `pair` x 20 as a download; its task number.
    size_t fn_nAddTask(const std::string& pair);
    // Records written since the last call, by element name.
    std::vector<std::string> fn_vNewRecords();
    std::string fn_sTaskFolder() const { return m_cDir.fn_sPath() + "task_torrent/"; }

    CTestTempDir m_cDir;
    CRecordingPanel m_cPanel;
    CRecordingFrame m_cFrame;
    CFakeEngines* m_pEngines = nullptr; // owned by the bridge
    std::unique_ptr<CEngineBridge> m_pBridge;
    size_t m_nRecordsSeen = 0;
};
