#pragma once

#include <QString>

// The folder of the running program, found without a QCoreApplication (start-up
// needs it before one exists); empty when it cannot be told.
QString program_folder();
