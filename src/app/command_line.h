#pragma once

#include <QString>
#include <QStringList>

class QTextStream;

// Imports and exports without a window, for scripts:
//   kestrune --import FILE [--session NAME] [--data-dir DIR]
//   kestrune --export FILE --format csv|cstimer [--session NAME]... [--data-dir DIR]
//   kestrune --paths [--data-dir DIR]
namespace command_line {

// Whether the arguments (without the program's name) ask for a job of the command line.
bool wanted(const QStringList& arguments);
// Does the job, telling what was done on `out` and what went wrong on `err`.
// Returns the exit code: 0 done, 1 bad arguments, 2 bad input or a storage failure,
// 3 the data folder is in use by a running program.
int run(const QStringList& arguments, QTextStream& out, QTextStream& err);
// ${XDG_DATA_HOME:-$HOME/.local/share}/kestrune, where `make run` keeps the history.
QString user_data_folder();
// Where the program keeps its files: `data_dir` when given, else the working
// directory when it holds one of them, else user_data_folder().
QString data_folder(const QString& data_dir = {});
// The value of --data-dir among the window's arguments, or empty.
QString data_dir_argument(const QStringList& arguments);
// What is wrong with the window's arguments (it takes only --data-dir DIR),
// or empty when nothing is; the usage follows the message.
QString window_argument_error(const QStringList& arguments);

}  // namespace command_line
