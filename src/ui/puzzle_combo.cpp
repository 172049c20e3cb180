#include "ui/puzzle_combo.h"

#include "domain/puzzle_registry.h"

#include <QComboBox>

namespace puzzle_combo {

void add_puzzles(QComboBox* combo, Names names)
{
    for (const PuzzleInfo& p : puzzles::all())
        combo->addItem(QLatin1StringView(names == Names::Short ? p.short_name : p.long_name), p.size_code);
}

}  // namespace puzzle_combo
