#pragma once

#include <QHash>
#include <QMap>
#include <QString>

// The English and Japanese text table. The language starts as Japanese at every
// launch and is switched for the running session only.
class TranslationManager
{
public:
    static const QMap<QString, QString> LANGUAGES;  // code to display name

    static TranslationManager& instance();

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
