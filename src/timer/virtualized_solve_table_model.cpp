// Filled in by the table-model work.
