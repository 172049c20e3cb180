#include "app/prompt.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

class DialogPrompt : public Prompt
{
public:
    bool ask(QWidget* parent, const QString& title, const QString& text) override
    {
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No)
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

    int choose(QWidget* parent, const QString& title, const QString& text,
               const QStringList& buttons, int destructive_button) override
    {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
        QList<QAbstractButton*> added;
        for (int i = 0; i < buttons.size(); ++i) {
            added << box.addButton(buttons[i], i == destructive_button ? QMessageBox::DestructiveRole
                                                                       : QMessageBox::AcceptRole);
        }
        box.addButton(QMessageBox::Cancel);
        box.exec();
        return static_cast<int>(added.indexOf(box.clickedButton()));
    }

    std::optional<QString> get_text(QWidget* parent, const QString& title, const QString& label,
                                    const QString& initial) override
    {
        bool ok = false;
        const QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &ok);
        return ok ? std::optional(text) : std::nullopt;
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
};

Prompt*& installed()
{
    static Prompt* prompt = nullptr;
    return prompt;
}

}  // namespace

Prompt& Prompt::instance()
{
    static DialogPrompt dialogs;
    return installed() ? *installed() : dialogs;
}

void Prompt::install(Prompt* prompt)
{
    installed() = prompt;
}
