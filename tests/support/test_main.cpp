// Shared main: a real QApplication on the offscreen platform for every test program.
#include "puzzle/cube_model.h"
#include "puzzle/rigid_piece.h"
#include "settings/settings_manager.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As the program does: the cube models take the user's colours.
    CubeModel::set_color_source([] { return SettingsManager::instance().cube_colors; });
    set_puzzle_color_source([](const QString& puzzle) { return SettingsManager::instance().get_puzzle_colors(puzzle); });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
