#include "ui/prompt.h"

#include "domain/solve_data.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

class DialogPrompt : public Prompt
{
public:
    bool ask(QWidget* parent, const QString& title, const QString& text, Default default_answer) override
    {
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                     default_answer == Default::No ? QMessageBox::No : QMessageBox::Yes)
               == QMessageBox::Yes;
    }

    void inform(QWidget* parent, const QString& title, const QString& text) override
    {
        QMessageBox::information(parent, title, text);
    }

    void warn(QWidget* parent, const QString& title, const QString& text) override
    {
        QMessageBox::warning(parent, title, text);
    }

    void notify(QWidget* parent, const QString& title, const QString& text) override
    {
        auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->setObjectName(QStringLiteral("notification"));
        box->show();
    }

    int choose(QWidget* parent, const QString& title, const QString& text,
               const QStringList& buttons, int destructive_button) override
    {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
        QList<QAbstractButton*> added;
        for (int i = 0; i < buttons.size(); ++i) {
            added << box.addButton(buttons[i], i == destructive_button ? QMessageBox::DestructiveRole
                                                                       : QMessageBox::AcceptRole);
        }
        QPushButton* cancel = box.addButton(QMessageBox::Cancel);
        if (destructive_button >= 0 && destructive_button < buttons.size())
            box.setDefaultButton(cancel);
        box.exec();
        return static_cast<int>(added.indexOf(box.clickedButton()));
    }

    std::optional<QString> get_text(QWidget* parent, const QString& title, const QString& label,
                                    const QString& initial) override
    {
        QInputDialog dialog(parent);
        dialog.setWindowTitle(title);
        dialog.setLabelText(label);
        dialog.setInputMode(QInputDialog::TextInput);
        dialog.setTextValue(initial);
        // No typed text of the program is longer: a paste of a whole file stops here.
        if (auto* field = dialog.findChild<QLineEdit*>())
            field->setMaxLength(static_cast<int>(MAX_COMMENT_CHARS));
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.textValue();
    }

    std::optional<QString> get_item(QWidget* parent, const QString& title, const QString& label,
                                    const QStringList& items, int current) override
    {
        bool ok = false;
        const QString item = QInputDialog::getItem(parent, title, label, items, current, false, &ok);
        return ok ? std::optional(item) : std::nullopt;
    }

    std::optional<double> get_number(QWidget* parent, const QString& title, const QString& label,
                                     double value, double minimum, double maximum,
                                     int decimals) override
    {
        bool ok = false;
        const double number =
            QInputDialog::getDouble(parent, title, label, value, minimum, maximum, decimals, &ok);
        return ok ? std::optional(number) : std::nullopt;
    }

    std::optional<QColor> get_color(QWidget* parent, const QColor& initial,
                                    const QString& title) override
    {
        const QColor color = QColorDialog::getColor(initial, parent, title);
        return color.isValid() ? std::optional(color) : std::nullopt;
    }

    std::optional<QString> get_file_name(QWidget* parent, const QString& title,
                                         const QString& directory, const QString& filter,
                                         bool for_saving) override
    {
        const QString name = for_saving
                                 ? QFileDialog::getSaveFileName(parent, title, directory, filter)
                                 : QFileDialog::getOpenFileName(parent, title, directory, filter);
        return name.isEmpty() ? std::nullopt : std::optional(name);
    }

    std::optional<QString> get_directory(QWidget* parent, const QString& title,
                                         const QString& directory) override
    {
        const QString name = QFileDialog::getExistingDirectory(parent, title, directory);
        return name.isEmpty() ? std::nullopt : std::optional(name);
    }

    std::optional<QStringList> get_form(QWidget* parent, const PromptForm& form) override
    {
        std::unique_ptr<QDialog> dialog(Prompt::build_form_dialog(parent, form));
        if (dialog->exec() != QDialog::Accepted)
            return std::nullopt;
        QStringList values;
        for (QWidget* field : dialog->findChildren<QWidget*>(QStringLiteral("form_field"))) {
            if (auto* combo = qobject_cast<QComboBox*>(field))
                values << combo->currentText();
            else if (auto* edit = qobject_cast<QLineEdit*>(field))
                values << edit->text();
        }
        return values;
    }
};

Prompt*& installed()
{
    static Prompt* prompt = nullptr;
    return prompt;
}

}  // namespace

QDialog* Prompt::build_form_dialog(QWidget* parent, const PromptForm& form)
{
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(form.title);
    auto* layout = new QVBoxLayout(dialog);
    for (const QString& line : form.lines)
        layout->addWidget(new QLabel(line, dialog));
    for (const PromptField& spec : form.fields) {
        if (!spec.label.isEmpty())
            layout->addWidget(new QLabel(spec.label, dialog));
        QWidget* field = nullptr;
        if (!spec.choices.isEmpty()) {
            auto* combo = new QComboBox(dialog);
            combo->addItems(spec.choices);
            combo->setCurrentIndex(std::max(0, static_cast<int>(spec.choices.indexOf(spec.initial))));
            field = combo;
        } else {
            auto* edit = new QLineEdit(spec.initial, dialog);
            edit->setPlaceholderText(spec.placeholder);
            field = edit;
        }
        // Found again in creation order when the values are read.
        field->setObjectName(QStringLiteral("form_field"));
        layout->addWidget(field);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog->setMinimumWidth(360);
    return dialog;
}

std::optional<QString> Prompt::get_session_name(QWidget* parent, const QString& title, const QString& label,
                                                const QString& initial)
{
    const std::optional<QString> typed = get_text(parent, title, label, initial);
    if (!typed || typed->trimmed().isEmpty())
        return std::nullopt;
    const QString name = typed->trimmed();
    if (name.size() > MAX_SESSION_NAME_CHARS) {
        warn(parent, QStringLiteral("Error"),
             QStringLiteral("A session name has at most %1 characters; this one has %2.\n"
                            "セッション名は%1文字までです(この名前は%2文字)。")
                 .arg(MAX_SESSION_NAME_CHARS)
                 .arg(name.size()));
        return std::nullopt;
    }
    return name;
}

Prompt& Prompt::instance()
{
    static DialogPrompt dialogs;
    return installed() ? *installed() : dialogs;
}

void Prompt::install(Prompt* prompt)
{
    installed() = prompt;
}
