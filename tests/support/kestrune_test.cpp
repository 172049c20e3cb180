#include "support/kestrune_test.h"

#include "i18n/translation_manager.h"
#include "settings/settings_manager.h"

#include <QDir>
#include <QFile>

void KestruneTest::SetUp()
{
    ASSERT_TRUE(dir_.isValid());
    previous_dir_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    SettingsManager::reset_instance();
    TranslationManager::instance().set_language(QStringLiteral("ja"));
}

void KestruneTest::TearDown()
{
    SettingsManager::reset_instance();
    QDir::setCurrent(previous_dir_);
}

void KestruneTest::write_file(const QString& name, const QByteArray& content) const
{
    QFile file(path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray KestruneTest::read_file(const QString& name) const
{
    QFile file(path(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
