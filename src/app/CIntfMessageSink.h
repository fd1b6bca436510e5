// Where the application shell shows a message that wants the user's attention
// (a message box with an OK button on the desktop, a line on standard error in
// larkspur-node). The shell has no widgets of its own.
#pragma once

#include <string>

class CIntfMessageSink {
public:
    virtual ~CIntfMessageSink() = default;
    // `text` is UTF-8 and may hold several lines.
    virtual void fn_vShowMessage(const std::string& text) = 0;
};
