#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QDialog;
class QWidget;

// A dialog of a few labelled fields: a drop-down when `choices` is given, else a
// one-line text field.
struct PromptField
{
    QString label;
    QString placeholder;
    QString initial;  // the text, or the chosen item of a drop-down
    QStringList choices;
};

struct PromptForm
{
    QString title;
    QStringList lines;  // shown above the fields, one label each
    QList<PromptField> fields;
};

// Every message box, question and input dialog goes through here. The normal
// implementation opens the real Qt dialog; tests install one that answers from
// a script, so flows with questions run end to end without hunting for windows.
class Prompt
{
public:
    virtual ~Prompt() = default;

    // The button Enter presses. Questions before something is deleted or
    // overwritten default to No, so a hurried Enter loses nothing.
    enum class Default { Yes, No };

    // Yes/No question; true for Yes.
    virtual bool ask(QWidget* parent, const QString& title, const QString& text,
                     Default default_answer = Default::Yes) = 0;
    virtual void inform(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void warn(QWidget* parent, const QString& title, const QString& text) = 0;
    // A warning that does not wait for an answer: the user may be timing.
    virtual void notify(QWidget* parent, const QString& title, const QString& text) = 0;
    // The chosen button's index, or -1 for Cancel (always offered last). With
    // a destructive button, Cancel is the default.
    virtual int choose(QWidget* parent, const QString& title, const QString& text,
                       const QStringList& buttons, int destructive_button = -1) = 0;
    virtual std::optional<QString> get_text(QWidget* parent, const QString& title,
                                            const QString& label, const QString& initial = {}) = 0;
    virtual std::optional<QString> get_item(QWidget* parent, const QString& title,
                                            const QString& label, const QStringList& items,
                                            int current = 0) = 0;
    virtual std::optional<double> get_number(QWidget* parent, const QString& title,
                                             const QString& label, double value, double minimum,
                                             double maximum, int decimals) = 0;
    virtual std::optional<QColor> get_color(QWidget* parent, const QColor& initial,
                                            const QString& title) = 0;
    virtual std::optional<QString> get_file_name(QWidget* parent, const QString& title,
                                                 const QString& directory, const QString& filter,
                                                 bool for_saving) = 0;
    // An existing folder, starting at `directory`.
    virtual std::optional<QString> get_directory(QWidget* parent, const QString& title,
                                                 const QString& directory) = 0;

    // The fields' values in order on OK, nothing on Cancel.
    virtual std::optional<QStringList> get_form(QWidget* parent, const PromptForm& form) = 0;

    // A name typed for a session, trimmed; empty or cancelled gives none, and
    // a name over MAX_SESSION_NAME_CHARS is refused with a message.
    std::optional<QString> get_session_name(QWidget* parent, const QString& title, const QString& label,
                                            const QString& initial = {});

    // The real dialog of a form, unopened (also rendered by the screenshot program).
    static QDialog* build_form_dialog(QWidget* parent, const PromptForm& form);

    static Prompt& instance();
    // Replaces the implementation (not owned); null restores the dialogs.
    static void install(Prompt* prompt);
};
