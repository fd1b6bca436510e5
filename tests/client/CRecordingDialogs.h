// The pages' dialogs for tests: notifications and messages are recorded, the answers
// to confirmations and folder browsers are set by the test.
#pragma once

#include "CIntfClientDialogs.h"

#include <string>
#include <vector>

class CRecordingDialogs : public CIntfClientDialogs {
public:
    void fn_vNotify(const std::string& text) override { vNotices.push_back(text); }
    void fn_vShowMessage(const std::string& text) override { vMessages.push_back(text); }
    [[nodiscard]] bool fn_bConfirm(const std::string& text) override {
        vConfirmations.push_back(text);
        return bConfirmAnswer;
    }
    [[nodiscard]] std::optional<std::string> fn_oChooseFolder(const std::string& title) override {
        vFolderTitles.push_back(title);
        return oFolderAnswer;
    }

    std::vector<std::string> vNotices;
    std::vector<std::string> vMessages;
    std::vector<std::string> vConfirmations;
    std::vector<std::string> vFolderTitles;
    bool bConfirmAnswer = false;
    std::optional<std::string> oFolderAnswer;
};
