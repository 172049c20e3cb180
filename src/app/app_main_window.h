#pragma once

#include "app/version.h"
#include "timer/cube_timer_logic.h"

#include <QHash>
#include <QMainWindow>

#include <memory>
#include <optional>
#include <thread>

class DatabaseManager;
class AdvancedStatsWidget;
struct BackupEntry;
class GraphicModeStatsWidget;
class MainTimerTab;
class QAction;
class QMenu;
class QKeyEvent;
class QTabWidget;
class SettingsTab;
class TimerKeyRouter;
class VisualizerTab;

// The application window: the four screens, the menus, the space-key routing
// for the timer, the theme and the orderly shutdown of the workers.
class AppMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    static inline const QString APP_NAME = QStringLiteral("Kestrune");
    static inline const QString APP_VERSION = QStringLiteral(KESTRUNE_VERSION);
    static constexpr int WORKER_STOP_MS = 5000;
    static constexpr int CLEANUP_WAIT_MS = 3000;
    static constexpr int TERMINATE_WAIT_MS = 1000;

    // The clocks are the timer's (monotonic, and the wall clock for dates);
    // tests pass their own.
    // Set before the window is made when its data folder cannot be written:
    // the history is opened read-only to be viewed, and no backup is taken.
    static inline bool read_only_folder = false;

    explicit AppMainWindow(QWidget* parent = nullptr,
                           CubeTimerLogic::Clock clock = &CubeTimerLogic::steady_clock_us,
                           CubeTimerLogic::Clock wall_clock = &CubeTimerLogic::system_clock_us);
    ~AppMainWindow() override;

    void change_language(const QString& code);
    void apply_theme();
    // After the settings screen saved a change.
    void on_settings_changed();
    // Stops whatever worker is still running; connected to the application's aboutToQuit.
    void final_cleanup();

    QTabWidget* main_tabs() const { return tabs_; }
    MainTimerTab* timer_tab() const { return timer_tab_; }
    // The screens not shown at start are built when first shown, or asked for here.
    QTabWidget* stats_tabs();
    AdvancedStatsWidget* stats_widget();
    // Null when the replay database could not be opened.
    GraphicModeStatsWidget* graphic_stats_widget();
    SettingsTab* settings_tab();
    // Null when the replay database could not be opened.
    VisualizerTab* visualizer_tab();
    // Whether a screen has been built yet.
    bool built(int tab_index) const;
    CubeTimerLogic* timer_logic() const { return logic_.get(); }
    DatabaseManager* timer_db() const { return timer_db_.get(); }
    DatabaseManager* replay_db() const { return replay_db_.get(); }
    QAction* language_action(const QString& code) const { return language_actions_.value(code); }
    QAction* retry_saving_action() const { return retry_action_; }
    QAction* shortcuts_action() const { return shortcuts_action_; }
    // The Tools menu's entries by key: "benchmark", "data_management", "export_csv",
    // "import_csv", "import_history", "export_cstimer", "clean_timer_db",
    // "clean_replay_db", "restore_backup", "rotation_debugger".
    QAction* tool_action(const QString& key) const { return tool_actions_.value(key); }
    bool stats_need_update() const;
    // The user chose to quit rather than have a damaged database set aside.
    bool quit_requested() const { return quit_requested_; }
    // Where backups go: the settings' folder, else BackupStore::DEFAULT_FOLDER,
    // relative to the data folder (the working directory).
    QString backup_folder() const;
    // A backup taken after new solves is still being written.
    bool backup_running() const { return backup_thread_.joinable(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void build_menus();
    // The Tools menu and its handlers (app_main_window_tools.cpp).
    void build_tools_menu();
    void open_benchmark_generator();
    void open_data_management();
    void export_csv();
    void import_csv();
    // Compacts one database file: its users stop, the file is rebuilt on a
    // connection of its own, and every user reconnects.
    void clean_database(DatabaseManager* db, const QString& word);
    void open_rotation_debugger();
    void import_history();
    void export_cstimer();
    // After a tool changed the timer database: the tables and the statistics.
    void reload_after_tool();
    void relabel();
    void on_tab_changed(int index);
    // Opens a database; one that cannot be opened is, at the user's word, set
    // aside under a dated name and replaced by a new one, or the program quits.
    std::unique_ptr<DatabaseManager> open_database(const QString& file, const QString& kind);
    void return_focus_to_timer(QWidget* clicked);
    // Each builds its screen into its page on the first call.
    void ensure_stats_page();
    void ensure_graphic_page();
    void ensure_settings_page();
    // Ctrl+Shift+Z on the statistics tab: the timer screen's undo, said there.
    bool on_stats_restore_key(const QKeyEvent& key, QWidget* target);

    // Automatic backups and restoring one (app_main_window_backups.cpp).
    // Counts the solves both tabs store and backs up after the set number.
    void connect_backups();
    void count_stored_solve();
    // Starts a backup off the GUI thread when enough solves are new and none is running.
    void start_background_backup_if_due();
    void wait_for_backup();
    // The files of the open databases.
    QStringList database_files() const;
    // Takes a backup on this thread: the error, or nothing when it was taken.
    // The error text, or none with the new backup's entry in `taken`.
    std::optional<QString> take_backup(const QString& reason, const QString& spare_folder = {},
                                       BackupEntry* taken = nullptr);
    // At close, after the workers stopped and before the databases close; failures only print.
    void backup_on_close();
    // Every backup's outcome: a success is remembered for the settings screen;
    // a failure is told once per run with its reason and the folder (at close,
    // at the next start), never silently.
    void backup_succeeded();
    void backup_failed(const QString& error, bool closing);
    void restore_backup();

    std::unique_ptr<DatabaseManager> timer_db_;
    std::unique_ptr<DatabaseManager> replay_db_;
    std::unique_ptr<CubeTimerLogic> logic_;
    TimerKeyRouter* key_router_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTabWidget* stats_tabs_ = nullptr;
    MainTimerTab* timer_tab_ = nullptr;
    AdvancedStatsWidget* stats_widget_ = nullptr;
    QWidget* stats_page_ = nullptr;
    QWidget* graphic_page_ = nullptr;
    QWidget* settings_page_ = nullptr;
    GraphicModeStatsWidget* graphic_stats_widget_ = nullptr;  // null without a replay database
    SettingsTab* settings_tab_ = nullptr;
    VisualizerTab* visualizer_tab_ = nullptr;
    QMenu* file_menu_ = nullptr;
    QMenu* language_menu_ = nullptr;
    QMenu* help_menu_ = nullptr;
    QAction* shortcuts_action_ = nullptr;
    QAction* exit_action_ = nullptr;
    QAction* retry_action_ = nullptr;
    QHash<QString, QAction*> language_actions_;
    QMenu* tools_menu_ = nullptr;
    QHash<QString, QAction*> tool_actions_;
    std::thread backup_thread_;
    int solves_since_backup_ = 0;
    bool backup_failure_told_ = false;
    bool closed_ = false;
    bool quit_requested_ = false;
};
