// What the pages ask of the user and show them: pop-up notifications, message boxes,
// confirmations and the folder browser. The desktop implementation is
// CClientDialogs; tests answer with their own.
#pragma once

#include <optional>
#include <string>

class CIntfClientDialogs {
public:
    virtual ~CIntfClientDialogs() = default;
    // A status or error notification (fades in, stays, fades out).
    virtual void fn_vNotify(const std::string& text) = 0;
    // A message box with an OK button.
    virtual void fn_vShowMessage(const std::string& text) = 0;
    // OK / Cancel; true for OK.
    [[nodiscard]] virtual bool fn_bConfirm(const std::string& text) = 0;
    // A folder browser; nothing when cancelled.
    [[nodiscard]] virtual std::optional<std::string> fn_oChooseFolder(const std::string& title) = 0;
};
