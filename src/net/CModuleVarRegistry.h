// The process-wide registry of module variables: named text values whose keys are
// "<MODULE>:g_<type prefix><NAME>". Each engine registers a module object; every
// write to a key of its module makes that object reload all of its typed values.
#pragma once

#include <map>
#include <mutex>
#include <string>

class CTarnModuleVar;

class CModuleVarRegistry {
public:
    static constexpr size_t MAX_KEY_LENGTH = 126;

    static CModuleVarRegistry* fn_pGet();
    // Deletes the registry (process end); the next fn_pGet makes a new, empty one.
    static void fn_vRelease();

    // Loads "key value" lines; a null path loads nothing and succeeds.
    bool fn_bLoadVarFile(const char* path);
    bool fn_bSetVar(const std::string& key, const std::string& value);
    bool fn_bGetVar(const std::string& key, std::string& out);
    void fn_vRegisterModule(const std::string& name, CTarnModuleVar* module);

private:
    CModuleVarRegistry() = default;

    // Values are written by the user-interface thread and read by network threads.
    std::mutex m_mxTables;
    std::map<std::string, std::string> m_mValues;
    std::map<std::string, CTarnModuleVar*> m_mModules;
};

// A module's object: copies the module's keys into its typed variables.
class CTarnModuleVar {
public:
    virtual ~CTarnModuleVar() = default;
    virtual void fn_vReload() = 0;
};
