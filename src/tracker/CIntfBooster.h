// Base of the service interfaces through which engines reach one another.
#pragma once

class CIntfBooster {
public:
    virtual ~CIntfBooster() = default;
};
