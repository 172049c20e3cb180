#pragma once

#include <QHash>
#include <QMap>
#include <QString>

class QLocale;

// The English and Japanese text table. The program starts in the language the
// user chose last (stored in the settings), else in the system's when it is
// Japanese or English, else in English.
class TranslationManager
{
public:
    static const QMap<QString, QString> LANGUAGES;  // code to display name

    static TranslationManager& instance();

    // The language to start in: the stored choice when it is one of ours,
    // else "ja" on a Japanese system and "en" on any other.
    static QString startup_language(const QString& stored, const QLocale& system);

    // Codes other than "en" and "ja" are ignored.
    void set_language(const QString& code);
    QString current_language() const { return current_language_; }

    // The key itself when the current language has no text for it.
    QString text(const QString& key) const;
    QList<QString> keys(const QString& code) const;

private:
    TranslationManager();

    QString current_language_ = QStringLiteral("ja");
    QHash<QString, QHash<QString, QString>> tables_;
};

// Always call it qualified: QObject::tr would silently win inside a Q_OBJECT class.
namespace i18n {
QString tr(const QString& key);
}
