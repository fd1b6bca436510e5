/*
 * Picks the settings file and reads or writes every row of the settings table through QSettings in
 * INI format, under keys of the form "Settings/<key>". Loading starts from the table's defaults
 * and overwrites a field only when its stored value passes that row's rule, so any rejected value
 * keeps its default. Saving writes each row back in a form that loading accepts: flags as "1" or
 * "0", and numbers and texts as plain text.
 */
#include "SettingsStore.h"

#include "DataFolder.h"
#include "LocalAddress.h"
#include "ModuleVarTypes.h"
#include "SettingsTable.h"
#include "TextCut.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <filesystem>

namespace {
QString keyOf(const SettingRow& row) {
    return QString::fromLatin1(SETTINGS_SECTION) + '/' + QString::fromLatin1(row.sKey);
}

// The stored text of a key. An unquoted value with commas reads as a list in INI
// files: it is joined back.
std::optional<QString> storedText(const QSettings& store, const SettingRow& row) {
    const QVariant value = store.value(keyOf(row));
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(',');
    return value.toString();
}

std::optional<int32_t> storedNumber(const QSettings& store, const SettingRow& row) {
    const std::optional<QString> text = storedText(store, row);
    if (!text)
        return std::nullopt;
    // A stored text that fn_nDecimalToInt rejects is treated like a missing key.
    return fn_nDecimalToInt(text->toStdString());
}
} // namespace

SettingsStoreChoice fn_cChooseSettingsStore(const AppEnvironment& env) {
    switch (fn_eFindPortableIni(env)) {
    case PortableIni::Present:
        return {SettingsStoreKind::PortableIni, fn_sPortableIniPath(env)};
    case PortableIni::Empty: {
        std::error_code ignored; // a file that cannot be deleted is simply not used
        // The error_code overload reports failure through `ignored` instead of throwing.
        std::filesystem::remove(fn_sPortableIniPath(env), ignored);
        break;
    }
    case PortableIni::Absent:
        break;
    }
    // The fallback order is XDG_CONFIG_HOME, then HOME followed by ".config/", then the
    // executable's folder. Each of these is joined to the file name without adding a separator.
    std::string folder = env.sXdgConfigHome;
    if (folder.empty())
        folder = env.sHome.empty() ? env.sExeFolder : env.sHome + ".config/";
    return {SettingsStoreKind::UserConfig, folder + "Larkspur/Larkspur.conf"};
}

LarkspurSettings fn_cLoadSettings(const std::string& storePath, const SettingsContext& context,
                                  CIntfMessageSink& sink) {
    // The store is opened read-only; values are only looked up.
    const QSettings store(QString::fromStdString(storePath), QSettings::IniFormat);
    // Starting from the defaults is what lets every rule below simply skip a value it rejects.
    LarkspurSettings settings = fn_cDefaultSettings(context);
    for (const SettingRow& row : fn_cSettingsTable()) {
        std::visit(SettingVisitor{
                       [&](const FlagSetting& rule) {
                           if (const auto number = storedNumber(store, row))
                               settings.*rule.pField = *number != 0;
                       },
                       [&](const IntSetting& rule) {
                           const auto number = storedNumber(store, row);
                           // A row without a range accepts any decimal. Example: ListenPort 80
                           // lies outside 1024..65535, so it keeps the default 5656.
                           if (number && (!rule.cRange || (*number >= rule.cRange->nMin &&
                                                           *number <= rule.cRange->nMax)))
                               settings.*rule.pField = *number;
                       },
                       [&](const TextSetting& rule) {
                           if (const auto text = storedText(store, row))
                               settings.*rule.pField =
                                   fn_qsCutToChars(*text, rule.nCutChars).toStdString();
                       },
                       [&](const AddressSetting& rule) {
                           const auto text = storedText(store, row);
                           if (!text)
                               return; // the default is the host's address
                           const std::string address =
                               fn_qsCutToChars(*text, TEXT_SETTING_MAX_CHARS).toStdString();
                           // The address is cut to the general text limit before it is checked.
                           if (fn_bPrintsBackUnchanged(address)) {
                               settings.*rule.pField = address;
                           } else {
                               sink.fn_vShowMessage(LOCAL_IP_REPLACED_MESSAGE);
                               // The host's address replaces the stored one instead of it being
                               // skipped, and the sink is notified so the user learns why.
                               settings.*rule.pField = context.sHostAddress;
                           }
                       },
                   },
                   row.cRule);
    }
    return settings;
}

bool fn_bSaveSettings(const std::string& storePath, const LarkspurSettings& settings) {
    const QString path = QString::fromStdString(storePath);
    // The parent folder is created first, because QSettings cannot create a file inside a folder
    // that does not exist.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSettings store(path, QSettings::IniFormat);
    for (const SettingRow& row : fn_cSettingsTable()) {
        const QString key = keyOf(row);
        std::visit(SettingVisitor{
                       [&](const FlagSetting& rule) {
                           // Storing "1" or "0" means storedNumber reads the flag back as nonzero
                           // or zero.
                           store.setValue(key, QString::number(settings.*rule.pField ? 1 : 0));
                       },
                       [&](const IntSetting& rule) {
                           store.setValue(key, QString::number(settings.*rule.pField));
                       },
                       [&](const TextSetting& rule) {
                           store.setValue(key, QString::fromStdString(settings.*rule.pField));
                       },
                       [&](const AddressSetting& rule) {
                           store.setValue(key, QString::fromStdString(settings.*rule.pField));
                       },
                   },
                   row.cRule);
    }
    // sync() forces the write, so the status check covers the file actually written.
    store.sync();
    return store.status() == QSettings::NoError;
}
