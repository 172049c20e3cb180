#pragma once

#include <QMainWindow>

class DatabaseManager;

// The application window. For now it opens the timer database and remembers its size.
class AppMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    static inline const QString APP_NAME = QStringLiteral("Kestrune");
    static inline const QString APP_VERSION = QStringLiteral("5.5.6");

    explicit AppMainWindow(QWidget* parent = nullptr);
    ~AppMainWindow() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<DatabaseManager> timer_db_;
};
