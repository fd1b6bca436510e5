/*
 * Keeps a lazily created, process-wide table of string settings and the module objects they feed,
 * both under one mutex. Setting a key stores its value and then reloads the module named by the
 * text before the key's first colon; registering a module reloads it at once, so values set
 * earlier still reach it. The var file feeds its lines through the same setter.
 */
#include "CModuleVarRegistry.h"

#include <fstream>
#include <sstream>

namespace {
std::mutex g_mxInstance;
CModuleVarRegistry* g_pInstance = nullptr;
} // namespace

CModuleVarRegistry* CModuleVarRegistry::fn_pGet() {
    std::lock_guard<std::mutex> guard(g_mxInstance);
    if (!g_pInstance)
        g_pInstance = new CModuleVarRegistry();
    return g_pInstance;
}

// Any pointer an earlier fn_pGet returned no longer points to a live registry.
void CModuleVarRegistry::fn_vRelease() {
    std::lock_guard<std::mutex> guard(g_mxInstance);
    delete g_pInstance;
    g_pInstance = nullptr;
}

bool CModuleVarRegistry::fn_bSetVar(const std::string& key, const std::string& value) {
    // Example: "NET:g_nPort" is stored and reloads module "NET"; a key without a colon or longer
    // than MAX_KEY_LENGTH characters stores nothing.
    if (key.size() > MAX_KEY_LENGTH)
        return false;
    size_t colon = key.find(':');
    if (colon == std::string::npos)
        return false;
    CTarnModuleVar* module = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_mxTables);
        m_mValues[key] = value;
        auto it = m_mModules.find(key.substr(0, colon));
        if (it != m_mModules.end())
            module = it->second;
    }
    // The reload reads the table again, so it runs outside the lock.
    if (module)
        module->fn_vReload();
    return true;
}

bool CModuleVarRegistry::fn_bGetVar(const std::string& key, std::string& out) {
    std::lock_guard<std::mutex> guard(m_mxTables);
    auto it = m_mValues.find(key);
    if (it == m_mValues.end())
        return false;
    out = it->second;
    return true;
}

void CModuleVarRegistry::fn_vRegisterModule(const std::string& name, CTarnModuleVar* module) {
    {
        std::lock_guard<std::mutex> guard(m_mxTables);
        m_mModules[name] = module;
    }
    if (module)
        module->fn_vReload();
}

bool CModuleVarRegistry::fn_bLoadVarFile(const char* path) {
    if (!path)
        return true;
    std::ifstream file(path);
    if (!file)
        return false;
    std::string line;
    while (std::getline(file, line)) {
        // Overlong lines are cut, only the first two words count, and a rejected key is ignored
        // without failing the load.
        if (line.size() > 4095)
            line.resize(4095);
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string key, value;
        // A line with a key and no value is skipped rather than wiping a setting.
        if (words >> key >> value)
            fn_bSetVar(key, value);
    }
    return true;
}
