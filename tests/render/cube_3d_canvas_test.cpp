#include "render/cube_3d_canvas.h"
#include "settings/settings_manager.h"
#include "support/kestrune_test.h"
#include "support/widgets.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <set>
#include <vector>

namespace {

using CanvasTest = KestruneTest;

constexpr int U = 0, L = 1, F = 2, R = 3, B = 4, D = 5;

// Layer `layer` along an axis (1 = the R, U or F side), worked out from the
// row-major face layout rather than from sticker coordinates.
std::set<int> layer_indices(int n, char axis, int layer)
{
    const int nn = n * n;
    std::set<int> out;
    const auto face = [&](int f) {
        for (int i = 0; i < nn; ++i)
            out.insert(f * nn + i);
    };
    const auto column = [&](int f, int c) {
        for (int r = 0; r < n; ++r)
            out.insert(f * nn + r * n + c);
    };
    const auto row = [&](int f, int r) {
        for (int c = 0; c < n; ++c)
            out.insert(f * nn + r * n + c);
    };
    switch (axis) {
    case 'x':
        column(U, n - layer);
        column(F, n - layer);
        column(D, n - layer);
        column(B, layer - 1);
        if (layer == 1)
            face(R);
        if (layer == n)
            face(L);
        break;
    case 'y':
        for (int f : {L, F, R, B})
            row(f, layer - 1);
        if (layer == 1)
            face(U);
        if (layer == n)
            face(D);
        break;
    default:
        row(U, n - layer);
        row(D, layer - 1);
        column(L, n - layer);
        column(R, layer - 1);
        if (layer == 1)
            face(F);
        if (layer == n)
            face(B);
        break;
    }
    return out;
}

std::vector<int> layers_indices(int n, char axis, const std::vector<int>& layers)
{
    std::set<int> all;
    for (int layer : layers)
        all.merge(layer_indices(n, axis, layer));
    return {all.begin(), all.end()};
}

QVector3D axis_vector(char axis)
{
    switch (axis) {
    case 'x': return {1, 0, 0};
    case 'y': return {0, 1, 0};
    default: return {0, 0, 1};
    }
}

struct TurnCase
{
    int size;
    const char* move;
    char axis;
    double angle;
    std::vector<int> layers;  // counted from the R, U or F side
};

TEST_F(CanvasTest, MovesSelectTheirLayersAxisAndAngle)
{
    const std::vector<TurnCase> cases = {
        {3, "R", 'x', -90, {1}},
        {3, "R'", 'x', 90, {1}},
        {3, "R2", 'x', -180, {1}},
        {3, "R2'", 'x', 180, {1}},
        {3, "L'", 'x', -90, {3}},
        {3, "L", 'x', 90, {3}},
        {3, "U", 'y', -90, {1}},
        {3, "D'", 'y', -90, {3}},
        {3, "F", 'z', -90, {1}},
        {3, "B", 'z', 90, {3}},
        {2, "R", 'x', -90, {1}},
        {2, "L", 'x', 90, {2}},
        {2, "U'", 'y', 90, {1}},
        {2, "B2", 'z', 180, {2}},
        {7, "R", 'x', -90, {1}},
        {7, "D", 'y', 90, {7}},
        {7, "F'", 'z', 90, {1}},
        {7, "L2'", 'x', -180, {7}},
        {4, "Rw", 'x', -90, {1, 2}},
        {4, "r'", 'x', 90, {1, 2}},
        {4, "Lw", 'x', 90, {3, 4}},
        {5, "3Uw", 'y', -90, {1, 2, 3}},
        {5, "3R", 'x', -90, {3}},
        {6, "2B'", 'z', -90, {5}},
        {4, "4Rw", 'x', -90, {1, 2, 3, 4}},
        {3, "M", 'x', 90, {2}},
        {3, "M'", 'x', -90, {2}},
        {3, "E", 'y', 90, {2}},
        {3, "S", 'z', -90, {2}},
        {4, "M", 'x', 90, {}},
        {6, "E", 'y', 90, {}},
        {2, "S", 'z', -90, {}},
        {5, "m", 'x', 90, {2, 3, 4}},
        {4, "e'", 'y', -90, {2, 3}},
        {6, "s", 'z', -90, {2, 3, 4, 5}},
        {5, "2-3Rw", 'x', -90, {2, 3}},
        {6, "2-4Lw'", 'x', -90, {3, 4, 5}},
        {7, "1-2F", 'z', -90, {1, 2}},
        {3, "x", 'x', -90, {1, 2, 3}},
        {4, "y'", 'y', 90, {1, 2, 3, 4}},
        {5, "z2", 'z', -180, {1, 2, 3, 4, 5}},
    };
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.move);
        Cube3DCanvas canvas(c.size, false);
        const auto selection = canvas.animation_selection(QString::fromLatin1(c.move));
        ASSERT_TRUE(selection.has_value());
        EXPECT_EQ(selection->axis, axis_vector(c.axis));
        EXPECT_DOUBLE_EQ(selection->angle, c.angle);
        EXPECT_EQ(selection->stickers, layers_indices(c.size, c.axis, c.layers));
    }
}

TEST_F(CanvasTest, OuterTurnTakesExactlyOneLayerOnEverySize)
{
    const std::vector<std::pair<const char*, char>> faces = {
        {"R", 'x'}, {"L", 'x'}, {"U", 'y'}, {"D", 'y'}, {"F", 'z'}, {"B", 'z'}};
    for (int n = 2; n <= 7; ++n) {
        Cube3DCanvas canvas(n, false);
        for (const auto& [move, axis] : faces) {
            SCOPED_TRACE(testing::Message() << n << " " << move);
            const auto selection = canvas.animation_selection(QString::fromLatin1(move));
            ASSERT_TRUE(selection.has_value());
            // The face itself plus one row of each of the four neighbours.
            EXPECT_EQ(selection->stickers.size(), static_cast<size_t>(n * n + 4 * n));
            const int axis_index = axis == 'x' ? 0 : axis == 'y' ? 1 : 2;
            const bool positive = QByteArray("RUF").contains(move[0]);
            for (int index : selection->stickers) {
                const double a = canvas.sticker_geometry[index].center[axis_index];
                EXPECT_GT(positive ? a : -a, 1.0 - 2.0 / n) << index;
            }
        }
    }
}

TEST_F(CanvasTest, TextsThatAreNoMoveSelectNothing)
{
    Cube3DCanvas canvas(3, false);
    for (const char* text : {"", "  ", "Q", "3", "w"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(canvas.animation_selection(QString::fromLatin1(text)).has_value());
    }
}

struct GeometryCase
{
    int size;
    int face;
    int index;
    QVector3D center;
};

TEST_F(CanvasTest, GeometryPlacesStickersInModelOrder)
{
    const double third = 2.0 / 3.0;
    const std::vector<GeometryCase> cases = {
        {3, U, 0, QVector3D(-third, 1, -third)},
        {3, F, 4, QVector3D(0, 0, 1)},
        {3, L, 2, QVector3D(-1, third, third)},
        {2, R, 0, QVector3D(1, 0.5, 0.5)},
        {4, B, 3, QVector3D(-0.75, 0.75, -1)},
        {5, D, 24, QVector3D(0.8, -1, -0.8)},
        {7, U, 48, QVector3D(6.0 / 7.0, 1, 6.0 / 7.0)},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " face " << c.face << " #" << c.index);
        Cube3DCanvas canvas(c.size, false);
        const int nn = c.size * c.size;
        ASSERT_EQ(canvas.sticker_geometry.size(), static_cast<size_t>(6 * nn));
        const StickerGeometry& sticker = canvas.sticker_geometry[c.face * nn + c.index];
        EXPECT_EQ(sticker.face, NxNCubeModel::FACE_ORDER[c.face].at(0));
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(sticker.center[k], c.center[k], 1e-6) << k;
    }
}

TEST_F(CanvasTest, PieceGapShrinksStickersWhenGeometryIsRebuilt)
{
    Cube3DCanvas canvas(3, false);
    const auto corners_of_front_centre = [&canvas] {
        return canvas.sticker_geometry[2 * 9 + 4].corners;
    };
    struct Expected
    {
        double gap;
        double half;
    };
    for (const Expected& e : {Expected{0.0, 1.0 / 3.0}, Expected{0.2, 0.8 / 3.0}}) {
        SCOPED_TRACE(e.gap);
        canvas.set_look(CubeLook{e.gap});
        const auto corners = corners_of_front_centre();
        const std::vector<QVector3D> expected = {{float(-e.half), float(-e.half), 1},
                                                 {float(e.half), float(-e.half), 1},
                                                 {float(e.half), float(e.half), 1},
                                                 {float(-e.half), float(e.half), 1}};
        for (size_t k = 0; k < 4; ++k) {
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(corners[k][axis], expected[k][axis], 1e-6) << k << " " << axis;
        }
    }
}

// What the screens do with a canvas: it draws with the settings' values, and
// the view it asks to keep is stored.
void bind_to_settings(Cube3DCanvas& canvas)
{
    const SettingsManager& settings = SettingsManager::instance();
    canvas.set_look(settings.cube_look());
    if (canvas.uses_saved_view())
        canvas.set_view(settings.cube_view());
    QObject::connect(&canvas, &Cube3DCanvas::view_store_requested,
                     [](const CanvasView& view) { SettingsManager::instance().store_cube_view(view); });
}

TEST_F(CanvasTest, ViewStartsFromSettingsOnlyWhenAsked)
{
    SettingsManager& settings = SettingsManager::instance();
    settings.cube_3d_rot_x = 10.0;
    settings.cube_3d_rot_y = 20.0;
    settings.cube_3d_scale = 1.5;
    struct Case
    {
        bool saved;
        double rot_x;
        double rot_y;
        double scale;
    };
    for (const Case& c : {Case{true, 10.0, 20.0, 1.5}, Case{false, 30.0, -45.0, 1.0}}) {
        SCOPED_TRACE(c.saved);
        Cube3DCanvas canvas(3, c.saved);
        bind_to_settings(canvas);
        EXPECT_EQ(canvas.view_rot_x, c.rot_x);
        EXPECT_EQ(canvas.view_rot_y, c.rot_y);
        EXPECT_EQ(canvas.scale, c.scale);
        EXPECT_EQ(canvas.cube_size(), 3);
    }
}

TEST_F(CanvasTest, SizesOutsideTwoToSevenAreRefused)
{
    Cube3DCanvas canvas(4, false);
    for (int bad : {1, 8, 0, -3}) {
        SCOPED_TRACE(bad);
        try {
            canvas.set_cube_size(bad);
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("Cube size must be between 2 and 7, got %1").arg(bad));
        }
        EXPECT_EQ(canvas.cube_size(), 4);
        EXPECT_EQ(canvas.model.n, 4);
        try {
            Cube3DCanvas refused(bad, false);
            ADD_FAILURE() << "no error from construction";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("Cube size must be between 2 and 7, got %1").arg(bad));
        }
    }
}

TEST_F(CanvasTest, SizeChangeReplacesModelAndDropsAnimation)
{
    struct Case
    {
        int from;
        int to;
        bool changes;
    };
    for (const Case& c : {Case{3, 3, false}, Case{3, 5, true}, Case{7, 2, true}}) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        Cube3DCanvas canvas(c.from, false);
        canvas.model.apply_move("R");
        canvas.set_animation_state("U", 0.5);
        const QStringList turned = canvas.model.state;
        canvas.set_cube_size(c.to);
        EXPECT_EQ(canvas.cube_size(), c.to);
        EXPECT_EQ(canvas.model.n, c.to);
        EXPECT_EQ(canvas.sticker_geometry.size(), static_cast<size_t>(6 * c.to * c.to));
        if (c.changes) {
            EXPECT_TRUE(canvas.model.is_solved());
            EXPECT_EQ(canvas.model.state.size(), 6 * c.to * c.to);
            EXPECT_FALSE(canvas.animation_move().has_value());
            EXPECT_EQ(canvas.animation_progress(), 0.0);
        } else {
            EXPECT_EQ(canvas.model.state, turned);
            EXPECT_EQ(canvas.animation_move(), std::optional<QString>("U"));
            EXPECT_EQ(canvas.animation_progress(), 0.5);
        }
    }
}

TEST_F(CanvasTest, AnimationStateIsStoredAndCleared)
{
    Cube3DCanvas canvas(3, false);
    canvas.set_animation_state("R'", 0.25);
    EXPECT_EQ(canvas.animation_move(), std::optional<QString>("R'"));
    EXPECT_EQ(canvas.animation_progress(), 0.25);
    canvas.finish_animation();
    EXPECT_FALSE(canvas.animation_move().has_value());
    EXPECT_EQ(canvas.animation_progress(), 0.0);
}

// ---- mouse and wheel -------------------------------------------------------

void show(Cube3DCanvas& canvas)
{
    canvas.resize(200, 200);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
}

// Answers whether the canvas accepted the event, that is kept it from its parent.
bool wheel(QWidget& widget, int delta_y, Qt::KeyboardModifiers modifiers)
{
    const QPointF pos(100, 100);
    QWheelEvent event(pos, widget.mapToGlobal(pos), QPoint(), QPoint(0, delta_y), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &event);
    return event.isAccepted();
}

// The store as a fresh process would read it from the file.
SettingsManager& reloaded_settings()
{
    SettingsManager::reset_instance();
    return SettingsManager::instance();
}

struct DragCase
{
    std::vector<QPoint> path;  // after the press at (100, 100)
    double rot_x_added;
    double rot_y_added;
};

TEST_F(CanvasTest, LeftDragTurnsTheViewHalfADegreePerPixelAndSavesAtTheEnd)
{
    const std::vector<DragCase> cases = {
        {{{110, 100}}, 0.0, 5.0},
        {{{105, 100}, {110, 100}}, 0.0, 5.0},
        {{{100, 92}}, -4.0, 0.0},
        {{{94, 104}}, 2.0, -3.0},
        {{{130, 100}, {90, 120}, {100, 100}}, 0.0, 0.0},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "steps " << c.path.size() << " ends at "
                                        << c.path.back().x() << "," << c.path.back().y());
        SettingsManager::reset_instance();
        QFile::remove(SettingsManager::FILE_NAME);
        SettingsManager::instance().cube_3d_rot_x = 10.0;
        SettingsManager::instance().cube_3d_rot_y = 20.0;
        Cube3DCanvas canvas(3, true);
        bind_to_settings(canvas);
        show(canvas);
        QSignalSpy view_spy(&canvas, &Cube3DCanvas::view_changed);
        QSignalSpy settings_spy(&canvas, &Cube3DCanvas::view_store_requested);

        QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(100, 100));
        for (const QPoint& p : c.path)
            QTest::mouseMove(&canvas, p);
        EXPECT_EQ(view_spy.count(), static_cast<int>(c.path.size()));
        EXPECT_EQ(settings_spy.count(), 0);
        EXPECT_FALSE(QFile::exists(SettingsManager::FILE_NAME));
        QTest::mouseRelease(&canvas, Qt::LeftButton, {}, c.path.back());

        EXPECT_DOUBLE_EQ(canvas.view_rot_x, 10.0 + c.rot_x_added);
        EXPECT_DOUBLE_EQ(canvas.view_rot_y, 20.0 + c.rot_y_added);
        EXPECT_EQ(view_spy.count(), static_cast<int>(c.path.size()) + 1);
        EXPECT_EQ(settings_spy.count(), 1);
        ASSERT_TRUE(QFile::exists(SettingsManager::FILE_NAME));
        const SettingsManager& stored = reloaded_settings();
        EXPECT_DOUBLE_EQ(stored.cube_3d_rot_x, canvas.view_rot_x);
        EXPECT_DOUBLE_EQ(stored.cube_3d_rot_y, canvas.view_rot_y);
    }
}

TEST_F(CanvasTest, MovesWithoutAPressTurnNothing)
{
    Cube3DCanvas canvas(3, false);
    show(canvas);
    QSignalSpy view_spy(&canvas, &Cube3DCanvas::view_changed);
    QTest::mousePress(&canvas, Qt::MiddleButton, {}, QPoint(100, 100));
    QTest::mouseMove(&canvas, QPoint(150, 150));
    QTest::mouseRelease(&canvas, Qt::MiddleButton, {}, QPoint(150, 150));
    EXPECT_EQ(canvas.view_rot_x, 30.0);
    EXPECT_EQ(canvas.view_rot_y, -45.0);
    EXPECT_EQ(view_spy.count(), 0);
}

struct ZoomCase
{
    Qt::KeyboardModifiers modifiers;
    std::vector<int> deltas;
    double factor;
};

TEST_F(CanvasTest, CtrlWheelZoomsWithinBoundsAndSaves)
{
    // From 2.0: the zoom stops at 0.2 and 5.0, however long the wheel turns
    // (unbounded, it once grew until painting failed and the settings file
    // could not be read back).
    const std::vector<ZoomCase> cases = {
        {Qt::ControlModifier, {120, 120, 120}, 1.331},
        {Qt::ControlModifier, {-120}, 0.9},
        {Qt::ControlModifier, {120, -120}, 0.99},
        {Qt::ControlModifier, std::vector<int>(30, -120), SettingsManager::MIN_SCALE / 2.0},
        {Qt::ControlModifier, std::vector<int>(60, 120), SettingsManager::MAX_SCALE / 2.0},
        {Qt::NoModifier, {120, 120}, 1.0},
        {Qt::ShiftModifier, {-120}, 1.0},
    };
    for (const ZoomCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "ctrl " << bool(c.modifiers & Qt::ControlModifier)
                                        << " steps " << c.deltas.size());
        SettingsManager::reset_instance();
        QFile::remove(SettingsManager::FILE_NAME);
        SettingsManager::instance().cube_3d_scale = 2.0;
        Cube3DCanvas canvas(3, true);
        bind_to_settings(canvas);
        show(canvas);
        QSignalSpy settings_spy(&canvas, &Cube3DCanvas::view_store_requested);
        for (int delta : c.deltas)
            wheel(canvas, delta, c.modifiers);

        EXPECT_NEAR(canvas.scale, 2.0 * c.factor, 1e-9);
        const bool zooms = c.modifiers & Qt::ControlModifier;
        EXPECT_EQ(settings_spy.count(), zooms ? static_cast<int>(c.deltas.size()) : 0);
        ASSERT_EQ(QFile::exists(SettingsManager::FILE_NAME), zooms);
        if (zooms) {
            EXPECT_NEAR(reloaded_settings().cube_3d_scale, canvas.scale, 1e-9);
        }
    }
}

TEST_F(CanvasTest, WheelIsKeptFromTheParentWithOrWithoutCtrl)
{
    struct Case
    {
        Qt::KeyboardModifiers modifiers;
        double scale;
    };
    for (const Case& c : {Case{Qt::NoModifier, 1.0}, Case{Qt::ControlModifier, 1.1}}) {
        SCOPED_TRACE(int(c.modifiers));
        Cube3DCanvas canvas(3, false);
        show(canvas);
        EXPECT_TRUE(wheel(canvas, 120, c.modifiers));
        EXPECT_NEAR(canvas.scale, c.scale, 1e-12);
    }
}

TEST_F(CanvasTest, RightClickResetsViewAndSavesOnlyWithSavedView)
{
    struct Case
    {
        bool saved;
    };
    for (const Case& c : {Case{true}, Case{false}}) {
        SCOPED_TRACE(c.saved);
        SettingsManager::reset_instance();
        QFile::remove(SettingsManager::FILE_NAME);
        SettingsManager& settings = SettingsManager::instance();
        settings.cube_3d_default_rot_x = 12.5;
        settings.cube_3d_default_rot_y = -33.0;
        settings.cube_3d_rot_x = 70.0;
        settings.cube_3d_rot_y = 80.0;
        settings.cube_3d_scale = 1.7;
        Cube3DCanvas canvas(3, c.saved);
        bind_to_settings(canvas);
        canvas.view_rot_x = 5.0;
        canvas.view_rot_y = 6.0;
        canvas.scale = 2.5;
        show(canvas);

        QTest::mouseClick(&canvas, Qt::RightButton, {}, QPoint(60, 60));
        EXPECT_EQ(canvas.view_rot_x, 12.5);
        EXPECT_EQ(canvas.view_rot_y, -33.0);
        EXPECT_EQ(canvas.scale, 1.0);
        ASSERT_EQ(QFile::exists(SettingsManager::FILE_NAME), c.saved);
        if (c.saved) {
            const SettingsManager& stored = reloaded_settings();
            EXPECT_EQ(stored.cube_3d_rot_x, 12.5);
            EXPECT_EQ(stored.cube_3d_rot_y, -33.0);
            EXPECT_EQ(stored.cube_3d_scale, 1.0);
        } else {
            EXPECT_EQ(settings.cube_3d_rot_x, 70.0);
            EXPECT_EQ(settings.cube_3d_scale, 1.7);
        }
    }
}

TEST_F(CanvasTest, CanvasWithoutSavedViewNeverWritesTheSettingsFile)
{
    Cube3DCanvas canvas(3, false);
    bind_to_settings(canvas);
    show(canvas);
    QSignalSpy settings_spy(&canvas, &Cube3DCanvas::view_store_requested);
    QSignalSpy view_spy(&canvas, &Cube3DCanvas::view_changed);

    drag(&canvas, QPoint(100, 100), QPoint(120, 110));
    EXPECT_EQ(canvas.view_rot_y, -35.0);
    EXPECT_EQ(canvas.view_rot_x, 35.0);
    wheel(canvas, 120, Qt::ControlModifier);
    EXPECT_NEAR(canvas.scale, 1.1, 1e-12);
    QTest::mouseClick(&canvas, Qt::RightButton, {}, QPoint(100, 100));
    EXPECT_EQ(canvas.scale, 1.0);

    EXPECT_EQ(view_spy.count(), 2);
    EXPECT_EQ(settings_spy.count(), 0);
    EXPECT_FALSE(QFile::exists(SettingsManager::FILE_NAME));
}

TEST_F(CanvasTest, NonInteractiveCanvasIgnoresPressesButZooms)
{
    Cube3DCanvas canvas(3, false);
    canvas.set_interactive(false);
    show(canvas);
    QSignalSpy view_spy(&canvas, &Cube3DCanvas::view_changed);
    canvas.view_rot_x = 1.0;
    canvas.view_rot_y = 2.0;
    canvas.scale = 3.0;

    drag(&canvas, QPoint(100, 100), QPoint(140, 60));
    QTest::mouseClick(&canvas, Qt::RightButton, {}, QPoint(100, 100));
    EXPECT_EQ(canvas.view_rot_x, 1.0);
    EXPECT_EQ(canvas.view_rot_y, 2.0);
    EXPECT_EQ(canvas.scale, 3.0);
    EXPECT_EQ(view_spy.count(), 0);

    wheel(canvas, -120, Qt::ControlModifier);
    EXPECT_NEAR(canvas.scale, 2.7, 1e-12);

    // The same drag works once the canvas is interactive again.
    canvas.set_interactive(true);
    drag(&canvas, QPoint(100, 100), QPoint(140, 60));
    EXPECT_EQ(canvas.view_rot_y, 22.0);
    EXPECT_EQ(canvas.view_rot_x, -19.0);
}

// ---- pixels ------------------------------------------------------------------

QColor face_color(const char* face)
{
    return QColor(SettingsManager::instance().get_color(QString::fromLatin1(face)));
}

bool close_to(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8
           && std::abs(a.blue() - b.blue()) <= 8;
}

struct PixelCase
{
    const char* move;  // nullptr: no animation
    double progress;
    bool finish;
    const char* at_top;  // face colour expected in the upper middle
    const char* at_lower_left;
    const char* at_lower_right;
};

// At the default angles the U centre lands near (100, 50) on a 200 x 200
// canvas, F's near (60, 120) and R's near (140, 120).
TEST_F(CanvasTest, DefaultViewShowsUpFrontAndRightWhereExpected)
{
    const QPoint top(100, 50);
    const QPoint lower_left(60, 120);
    const QPoint lower_right(140, 120);
    const std::vector<PixelCase> cases = {
        {nullptr, 0.0, false, "U", "F", "R"},
        {"x", 0.0, false, "U", "F", "R"},
        {"x", 1.0, false, "F", "D", "R"},
        {"y", 1.0, false, "U", "R", "B"},
        {"z'", 1.0, false, "R", "F", "D"},
        {"x", 1.0, true, "U", "F", "R"},
        {"M", 1.0, false, "B", "U", "R"},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.move ? c.move : "none") << " " << c.progress
                                        << (c.finish ? " finished" : ""));
        Cube3DCanvas canvas(3, false);
        canvas.resize(200, 200);
        if (c.move)
            canvas.set_animation_state(QString::fromLatin1(c.move), c.progress);
        if (c.finish)
            canvas.finish_animation();
        const QImage image = canvas.grab().toImage();
        ASSERT_EQ(image.size(), QSize(200, 200));
        EXPECT_TRUE(close_to(image.pixelColor(top), face_color(c.at_top)))
            << image.pixelColor(top).name().toStdString();
        EXPECT_TRUE(close_to(image.pixelColor(lower_left), face_color(c.at_lower_left)))
            << image.pixelColor(lower_left).name().toStdString();
        EXPECT_TRUE(close_to(image.pixelColor(lower_right), face_color(c.at_lower_right)))
            << image.pixelColor(lower_right).name().toStdString();
    }
}

TEST_F(CanvasTest, StickersMissingFromTheModelAreNotDrawn)
{
    Cube3DCanvas canvas(3, false);
    canvas.resize(200, 200);
    canvas.model.state = canvas.model.state.mid(0, 9);  // the U face only
    const QImage image = canvas.grab().toImage();
    EXPECT_TRUE(close_to(image.pixelColor(100, 50), face_color("U")));
    EXPECT_FALSE(close_to(image.pixelColor(60, 120), face_color("F")));
    EXPECT_FALSE(close_to(image.pixelColor(140, 120), face_color("R")));
}

}  // namespace
