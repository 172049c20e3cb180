// The settings file as a user, another version or a damaged disk left it:
// loaded, saved and loaded again.
#include "settings/settings_manager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static const bool moved = QDir::setCurrent(dir.path());
    (void)moved;
    for (const QString& name : QDir().entryList(QDir::Files))
        QFile::remove(name);
    {
        QFile file(SettingsManager::FILE_NAME);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    SettingsManager::reset_instance();
    SettingsManager& settings = SettingsManager::instance();
    (void)settings.take_load_problem();
    settings.save_settings();
    // What was written must read back without a problem.
    SettingsManager::reset_instance();
    if (!SettingsManager::instance().take_load_problem().isEmpty())
        __builtin_trap();
    SettingsManager::reset_instance();
    return 0;
}
