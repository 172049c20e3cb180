#pragma once

#include "domain/solve_data.h"
#include "storage/database_manager.h"
#include "tables/solve_table_model.h"

#include <QHash>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

class CubeTimerLogic;
class DatabaseManager;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;

// The session tabs of the timer screen: "Cumulative" first with every solve,
// then one closable tab per open session, each a table of its solves.
class SessionTabManager : public QWidget
{
    Q_OBJECT

public:
    static inline const QString CUMULATIVE = QStringLiteral("Cumulative");
    static constexpr int FIRST_LOAD = 1000;
    static constexpr int FULL_LOAD_DELAY_MS = 500;
    static const QList<int> DEFAULT_COLUMN_WIDTHS;

    SessionTabManager(DatabaseManager* db, CubeTimerLogic* logic, QWidget* parent = nullptr);
    // Stops a full read under way and waits for it.
    ~SessionTabManager() override;

    // Adds a just-stored solve to the tables.
    void refresh_data(const std::optional<SolveData>& solve = std::nullopt);
    // Opens or selects the session's tab; false for an empty name.
    bool add_session_by_name(const QString& name);
    void _save_tab_state();
    // Starts reading every solve on threads of their own (the tables show the
    // newest FIRST_LOAD meanwhile); all_loaded() once every table holds them.
    void _full_load();
    bool full_load_running() const { return full_read_ != nullptr; }

    QString current_session_name() const;
    QString session_name_at(int index) const;
    // The solves of the current tab's table, oldest first (the table's own list).
    SolveTableModel::SolveList current_solves() const;
    SolveTableModel* model_at(int index) const;
    QTableView* view_at(int index) const;
    bool all_loaded() const { return all_loaded_; }
    void apply_table_style();
    // The row menu's operations: in memory, in the database and in every table.
    void set_penalty(const SolveData& solve, Penalty penalty);
    // Deletes with everything the solve had and hands that to `solves_taken`,
    // so every deletion can be brought back; false when nothing was deleted.
    bool delete_solve(const SolveData& solve);
    // Asks for the solve's comment (an empty one removes it) and shows it in every table.
    void edit_comment(const SolveData& solve);
    // The newest solve of the current tab's table.
    std::optional<SolveData> last_solve() const;
    // Taken solves again, under their ids, in every table (the last taken
    // first, so renumbering lands each where it was). What went back leaves
    // `taken`; false when the database refused one (the rest stay in `taken`).
    bool put_back(std::vector<DeletedSolve>& taken);

    // Makes the tab of `name` current, if one is open (else the first).
    void select_session(const QString& name);
    int tab_count() const;
    void update_language();

signals:
    void session_changed(const QString& name);
    void stats_refresh_requested();
    // The screen rebuilds the whole manager (after renames, merges, deletions).
    void reload_requested();
    void stats_need_update();
    // The solve with its new penalty, as stored.
    void penalty_changed(const SolveData& solve);
    // A deletion that put_back can undo.
    void solves_taken(const std::vector<DeletedSolve>& taken);

private:
    struct FullRead;
    void on_full_read(const std::shared_ptr<FullRead>& read);

    struct Tab
    {
        QString name;
        QTableView* view = nullptr;
        SolveTableModel* model = nullptr;
    };

    int create_tab(const QString& name);
    std::vector<SolveData> solves_of(const QString& name) const;
    int index_of(const QString& name) const;
    const Tab* tab_at(int index) const;
    void on_add_clicked();
    void on_tab_changed(int index);
    void on_tab_moved(int from, int to);
    void rename_tab(int index);
    void close_tab(int index);
    void remove_tab(int index);
    void show_row_menu(QTableView* view, const QPoint& position);
    void reload_models_from_database();
    // The tables' lists from loaded_ and the comments read afresh.
    void rebuild_models();
    // After a deletion the database took: the tables without it.
    void forget_solve(int64_t id, bool reindexed);
    void fit_id_column(const Tab& tab) const;

    QTabWidget* tabs_;
    QLineEdit* input_session_;
    QPushButton* add_button_;
    DatabaseManager* db_;
    CubeTimerLogic* logic_;
    // Every solve read, in id order, each id once: the "Cumulative" table's own
    // list (shared, never copied: a million solves fill a hundred megabytes).
    SolveTableModel::SolveList loaded_ = std::make_shared<std::vector<SolveData>>();
    // Comments of the solves, read with them.
    SolveTableModel::CommentMap comments_;
    void load_comments();
    bool all_loaded_ = false;
    QHash<QWidget*, Tab> pages_;
    bool moving_back_ = false;
    class QThread* full_read_ = nullptr;
    std::shared_ptr<std::atomic<bool>> stop_full_read_;
};
