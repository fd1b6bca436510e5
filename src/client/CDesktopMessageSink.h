// The application shell's messages on the desktop: the line on standard error and
// a message box.
#pragma once

#include "CIntfMessageSink.h"

class CDesktopMessageSink : public CIntfMessageSink {
public:
    void fn_vShowMessage(const std::string& text) override;
};
