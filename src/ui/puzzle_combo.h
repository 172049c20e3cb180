#pragma once

class QComboBox;

namespace puzzle_combo {

enum class Names { Short, Long };

// One item per puzzle in the registry's order, its stored size code as the
// item data, so screens choose puzzles by value and never by position.
void add_puzzles(QComboBox* combo, Names names = Names::Short);

}  // namespace puzzle_combo
