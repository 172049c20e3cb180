#pragma once

#include "ui/prompt.h"

#include <QList>
#include <QVariant>

// Answers every question from a script, in order, and records what was asked.
// Installed for its lifetime. An exhausted script answers "cancel".
class ScriptedPrompt : public Prompt
{
public:
    struct Asked
    {
        QString kind;
        QString title;
        QString text;
        // What Enter answers: "No" for questions before a deletion, "Cancel" for
        // choices with a destructive button.
        QString default_answer = {};
    };

    ScriptedPrompt() { Prompt::install(this); }
    ~ScriptedPrompt() override { Prompt::install(nullptr); }

    // bool for ask, int for choose, QString (or an invalid QVariant: cancel) for texts.
    void answer(const QVariant& value) { answers_.append(value); }

    bool ask(QWidget*, const QString& title, const QString& text, Default default_answer) override
    {
        asked.append({"ask", title, text, default_answer == Default::No ? "No" : "Yes"});
        return next().toBool();
    }
    void inform(QWidget*, const QString& title, const QString& text) override
    {
        asked.append({"inform", title, text});
    }
    void warn(QWidget*, const QString& title, const QString& text) override
    {
        asked.append({"warn", title, text});
    }
    void notify(QWidget*, const QString& title, const QString& text) override
    {
        asked.append({"notify", title, text});
    }
    int choose(QWidget*, const QString& title, const QString& text, const QStringList& buttons,
               int destructive_button) override
    {
        asked.append({"choose", title, text, destructive_button >= 0 ? "Cancel" : buttons.value(0)});
        choices.append(buttons);
        const QVariant v = next();
        return v.isValid() ? v.toInt() : -1;
    }
    std::optional<QString> get_text(QWidget*, const QString& title, const QString& label,
                                    const QString& initial) override
    {
        asked.append({"get_text", title, label});
        initial_texts.append(initial);
        const QVariant v = next();
        return v.isValid() ? std::optional(v.toString()) : std::nullopt;
    }
    std::optional<QString> get_item(QWidget*, const QString& title, const QString& label,
                                    const QStringList&, int) override
    {
        asked.append({"get_item", title, label});
        const QVariant v = next();
        return v.isValid() ? std::optional(v.toString()) : std::nullopt;
    }
    std::optional<double> get_number(QWidget*, const QString& title, const QString& label, double,
                                     double, double, int) override
    {
        asked.append({"get_number", title, label});
        const QVariant v = next();
        return v.isValid() ? std::optional(v.toDouble()) : std::nullopt;
    }
    std::optional<QColor> get_color(QWidget*, const QColor&, const QString& title) override
    {
        asked.append({"get_color", title, {}});
        const QVariant v = next();
        return v.isValid() ? std::optional(QColor(v.toString())) : std::nullopt;
    }
    std::optional<QString> get_file_name(QWidget*, const QString& title, const QString&,
                                         const QString&, bool) override
    {
        asked.append({"get_file_name", title, {}});
        const QVariant v = next();
        return v.isValid() ? std::optional(v.toString()) : std::nullopt;
    }
    std::optional<QString> get_directory(QWidget*, const QString& title, const QString& directory) override
    {
        asked.append({"get_directory", title, directory});
        const QVariant v = next();
        return v.isValid() ? std::optional(v.toString()) : std::nullopt;
    }

    // A QStringList of the field values, or an invalid QVariant: cancel.
    std::optional<QStringList> get_form(QWidget*, const PromptForm& form) override
    {
        asked.append({"get_form", form.title, form.lines.join('\n')});
        forms.append(form);
        const QVariant v = next();
        return v.isValid() ? std::optional(v.toStringList()) : std::nullopt;
    }

    QList<Asked> asked;
    QList<PromptForm> forms;
    QList<QStringList> choices;
    QStringList initial_texts;

private:
    QVariant next() { return answers_.isEmpty() ? QVariant() : answers_.takeFirst(); }
    QList<QVariant> answers_;
};
