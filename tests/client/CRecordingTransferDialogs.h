// The transfers page's questions for tests: every question recorded, the answers
// set by the test (taken in order, then the default).
#pragma once

#include "CIntfTransferDialogs.h"

#include <deque>
#include <string>
#include <vector>

// Each question is recorded. Answers come from the public fields: eAnswer for every box,
// oTorrentAnswer for every file choice, and qPublishChoices consumed one by one.
class CRecordingTransferDialogs : public CIntfTransferDialogs {
public:
    struct Asked {
        std::string sText;
        std::string sTitle;
        EBoxButtons eButtons;
        // The defaulted comparison lets a test compare vAsked with an expected list in a single
        // EXPECT_EQ.
        bool operator==(const Asked&) const = default;
    };

    [[nodiscard]] EBoxAnswer fn_eAsk(const std::string& text, const std::string& title,
                                     EBoxButtons buttons) override {
        // All questions get the same eAnswer whatever the buttons are, and it is Yes unless the
        // test changes it.
        vAsked.push_back({text, title, buttons});
        return eAnswer;
    }
    void fn_vShowBox(const std::string& text, const std::string& title) override {
        // Text and title are stored joined by "|", for example "text|title".
        vBoxes.push_back(text + "|" + title);
    }
    [[nodiscard]] std::optional<std::string> fn_oChooseTorrentFile() override {
        ++nTorrentDialogs;
        return oTorrentAnswer;
    }
    [[nodiscard]] EPublishChoice fn_eAskPublishName(const std::string& path,
                                                    std::string& name) override {
        // The name is recorded as offered and never changed, so the caller keeps its proposed
        // name.
        vOffered.push_back(path + "|" + name);
        // After the queue runs out, every later call answers Publish.
        if (qPublishChoices.empty())
            return EPublishChoice::Publish;
        const EPublishChoice choice = qPublishChoices.front();
        qPublishChoices.pop_front();
        return choice;
    }

    std::vector<Asked> vAsked;
    std::vector<std::string> vBoxes;
    std::vector<std::string> vOffered;
    int nTorrentDialogs = 0;
    EBoxAnswer eAnswer = EBoxAnswer::Yes;
    std::optional<std::string> oTorrentAnswer;
    std::deque<EPublishChoice> qPublishChoices;
};
