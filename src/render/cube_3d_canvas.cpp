// Filled in by the canvas work.
