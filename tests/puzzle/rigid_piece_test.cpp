#include "puzzle/rigid_piece.h"
#include "settings/settings_manager.h"
#include "support/kestrune_test.h"

#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>

namespace {

using RigidPieceTest = KestruneTest;

constexpr double TOLERANCE = 1e-9;

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

void expect_near(const Mat3& actual, const Mat3& expected, const char* what)
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(actual[i][j], expected[i][j], TOLERANCE)
                << what << " [" << i << "][" << j << "]";
    }
}

void expect_orthonormal(const Mat3& m)
{
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            const double product = m[0][a] * m[0][b] + m[1][a] * m[1][b] + m[2][a] * m[2][b];
            EXPECT_NEAR(product, a == b ? 1.0 : 0.0, TOLERANCE) << "columns " << a << "," << b;
        }
    }
}

double determinant(const Mat3& m)
{
    return geometry::dot({m[0][0], m[1][0], m[2][0]},
                         geometry::cross({m[0][1], m[1][1], m[2][1]}, {m[0][2], m[1][2], m[2][2]}));
}

RigidPiece corner_piece()
{
    RigidPiece piece;
    piece.vertices = {{0, 0, 0}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}};
    piece.faces_indices = {{2, 4, 3}, {0, 1, 2}};
    piece.face_colors = {QStringLiteral("#FF0000")};
    return piece;
}

// --- full turns ------------------------------------------------------------

struct FullTurnCase
{
    Vec3 axis;
    double degrees;
    int times;
};

class RigidPieceFullTurnTest : public KestruneTest,
                               public ::testing::WithParamInterface<FullTurnCase>
{
};

TEST_P(RigidPieceFullTurnTest, ComesBackToTheIdentity)
{
    const FullTurnCase& c = GetParam();
    RigidPiece piece = corner_piece();
    const Mat3 turn = geometry::create_rotation_matrix(c.axis, radians(c.degrees));
    for (int i = 0; i < c.times - 1; ++i) {
        piece.transform(turn);
        // Part of the way round is never home.
        double off = 0.0;
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k)
                off += std::abs(piece.rotation[r][k] - geometry::IDENTITY[r][k]);
        }
        EXPECT_GT(off, 0.1) << "after " << i + 1;
    }
    piece.transform(turn);
    expect_near(piece.rotation, geometry::IDENTITY, "rotation");
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(piece.position[i], 0.0, TOLERANCE);
}

INSTANTIATE_TEST_SUITE_P(
    Turns, RigidPieceFullTurnTest,
    ::testing::Values(FullTurnCase{{1, 1, 1}, 120, 3}, FullTurnCase{{1, -1, -1}, -120, 3},
                      FullTurnCase{{-2, 2, -2}, 120, 3}, FullTurnCase{{0.3, -0.5, 0.8}, 120, 3},
                      FullTurnCase{{1, 0, 0}, 90, 4}, FullTurnCase{{0, 1, 0}, -90, 4},
                      FullTurnCase{{0, 0, 3}, 90, 4}, FullTurnCase{{0.2, 0.9, -0.4}, -90, 4}));

TEST_F(RigidPieceTest, TenThousandRandomQuarterTurnsStayOrthonormal)
{
    std::mt19937 random(42);
    const Vec3 axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    RigidPiece piece = corner_piece();
    for (int i = 0; i < 10000; ++i) {
        const double degrees = random() % 2 ? 90.0 : -90.0;
        piece.transform(geometry::create_rotation_matrix(axes[random() % 3], radians(degrees)));
    }
    expect_orthonormal(piece.rotation);
    EXPECT_NEAR(determinant(piece.rotation), 1.0, TOLERANCE);
    // Quarter turns about the axes only permute and flip the axes.
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) {
            const double a = std::abs(piece.rotation[r][k]);
            EXPECT_TRUE(a < TOLERANCE || std::abs(a - 1.0) < TOLERANCE) << a;
        }
    }
}

// --- the toolkit -----------------------------------------------------------

TEST_F(RigidPieceTest, RotationMatrixIsRightHandedAndIgnoresAxisLength)
{
    const Mat3 quarter_z = geometry::create_rotation_matrix({0, 0, 5}, radians(90));
    const Vec3 x_turned = geometry::apply_matrix({1, 0, 0}, quarter_z);
    EXPECT_NEAR(x_turned[0], 0.0, TOLERANCE);
    EXPECT_NEAR(x_turned[1], 1.0, TOLERANCE);
    EXPECT_NEAR(x_turned[2], 0.0, TOLERANCE);

    const Mat3 third = geometry::create_rotation_matrix({1, 1, 1}, radians(120));
    const Vec3 cycled = geometry::apply_matrix({1, 2, 3}, third); // x to y to z
    EXPECT_NEAR(cycled[0], 3.0, TOLERANCE);
    EXPECT_NEAR(cycled[1], 1.0, TOLERANCE);
    EXPECT_NEAR(cycled[2], 2.0, TOLERANCE);

    expect_near(geometry::create_rotation_matrix({0, 0, 1e-11}, 1.0), geometry::IDENTITY,
                "tiny axis");
    const Vec3 zero = geometry::normalize_vector({1e-11, 0, 0});
    EXPECT_EQ(zero, (Vec3{0, 0, 0}));
    const Vec3 unit = geometry::normalize_vector({0, 3, 4});
    EXPECT_NEAR(unit[1], 0.6, TOLERANCE);
    EXPECT_NEAR(unit[2], 0.8, TOLERANCE);
}

TEST_F(RigidPieceTest, MultiplyingMatricesComposesTurns)
{
    const Mat3 a = geometry::create_rotation_matrix({1, 0, 0}, radians(90));
    const Mat3 b = geometry::create_rotation_matrix({0, 1, 0}, radians(90));
    const Vec3 p{1, 2, 3};
    const Vec3 twice = geometry::apply_matrix(geometry::apply_matrix(p, b), a);
    const Vec3 once = geometry::apply_matrix(p, geometry::multiply_matrices(a, b));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(twice[i], once[i], TOLERANCE);
}

struct OrthonormalizeCase
{
    const char* name;
    Mat3 input;
    Mat3 expected;
};

class RigidPieceOrthonormalizeTest : public KestruneTest,
                                     public ::testing::WithParamInterface<OrthonormalizeCase>
{
};

TEST_P(RigidPieceOrthonormalizeTest, GramSchmidtOnTheColumns)
{
    const Mat3 result = geometry::orthonormalize_matrix(GetParam().input);
    expect_near(result, GetParam().expected, GetParam().name);
    expect_orthonormal(result);
}

INSTANTIATE_TEST_SUITE_P(
    Matrices, RigidPieceOrthonormalizeTest,
    ::testing::Values(
        OrthonormalizeCase{"scaled", {{{2, 0, 0}, {0, 3, 0}, {0, 0, 9}}}, geometry::IDENTITY},
        // Column 1 leans on column 0 and loses that part.
        OrthonormalizeCase{"sheared", {{{1, 1, 0}, {0, 1, 0}, {0, 0, 1}}}, geometry::IDENTITY},
        // Column 2 is always column 0 x column 1, whatever it held.
        OrthonormalizeCase{"mirrored", {{{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}, geometry::IDENTITY},
        // Column 1 parallel to column 0: replaced by y.
        OrthonormalizeCase{"parallel", {{{1, 1, 0}, {0, 0, 0}, {0, 0, 0}}}, geometry::IDENTITY},
        // ... or by x when column 0 is nearly y.
        OrthonormalizeCase{"parallel to y",
                           {{{0, 0, 0}, {1, 2, 0}, {0, 0, 0}}},
                           {{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}}},
        OrthonormalizeCase{
            "zero column 0", {{{0, 1, 0}, {0, 0, 1}, {0, 0, 0}}}, geometry::IDENTITY}));

TEST_F(RigidPieceTest, RenderFacesUseThePoseTheAnimationAndDarkForMissingColours)
{
    RigidPiece piece = corner_piece();
    const Mat3 quarter_y = geometry::create_rotation_matrix({0, 1, 0}, radians(90));
    piece.transform(quarter_y);

    const std::vector<RenderFace> faces = piece.get_render_faces();
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0].color, QStringLiteral("#FF0000"));
    EXPECT_EQ(faces[1].color, DARK_FACE);
    ASSERT_EQ(faces[0].vertices.size(), 3u);
    // Vertex 4, (1,1,1), turned a quarter about y lands on (1,1,-1).
    EXPECT_NEAR(faces[0].vertices[1][0], 1.0, TOLERANCE);
    EXPECT_NEAR(faces[0].vertices[1][1], 1.0, TOLERANCE);
    EXPECT_NEAR(faces[0].vertices[1][2], -1.0, TOLERANCE);

    const Mat3 back = geometry::create_rotation_matrix({0, 1, 0}, radians(-90));
    const std::vector<RenderFace> animated = piece.get_render_faces(back);
    for (size_t f = 0; f < faces.size(); ++f) {
        for (size_t v = 0; v < animated[f].vertices.size(); ++v) {
            const Vec3& home = piece.vertices[static_cast<size_t>(piece.faces_indices[f][v])];
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(animated[f].vertices[v][i], home[i], TOLERANCE);
        }
    }
    const Vec3 center = piece.current_center(); // mean (0.6, 0.6, 0.6), turned
    EXPECT_NEAR(center[0], 0.6, TOLERANCE);
    EXPECT_NEAR(center[2], -0.6, TOLERANCE);
}

// --- colours ---------------------------------------------------------------

// Installs a colour source for one test and puts the program's back after it.
class SourceOverride
{
public:
    explicit SourceOverride(PuzzleColorSource source)
    {
        set_puzzle_color_source(std::move(source));
    }
    ~SourceOverride()
    {
        set_puzzle_color_source([](const QString& puzzle) {
            return SettingsManager::instance().get_puzzle_colors(puzzle);
        });
    }
    SourceOverride(const SourceOverride&) = delete;
    SourceOverride& operator=(const SourceOverride&) = delete;
};

TEST_F(RigidPieceTest, ColoursComeFromTheSettingsWithSquareOneK)
{
    SettingsManager::instance().set_puzzle_color(QStringLiteral("skewb"), QStringLiteral("U"),
                                                 QStringLiteral("#ABCDEF"));
    SettingsManager::instance().set_puzzle_color(QStringLiteral("square1"), QStringLiteral("K"),
                                                 QStringLiteral("#111111"));
    EXPECT_EQ(get_puzzle_colors(QStringLiteral("skewb")).value(QStringLiteral("U")),
              QStringLiteral("#ABCDEF"));
    const QMap<QString, QString> square1 = get_puzzle_colors(QStringLiteral("square1"));
    EXPECT_EQ(square1.value(QStringLiteral("K")), QStringLiteral("#000000"));
    EXPECT_EQ(square1.value(QStringLiteral("F")), QStringLiteral("#FFA500"));
    EXPECT_EQ(get_puzzle_colors(QStringLiteral("pyraminx")),
              COLORS.value(QStringLiteral("pyraminx")));
}

struct ColorSourceCase
{
    const char* name;
    PuzzleColorSource source;
};

class RigidPieceColorSourceTest : public KestruneTest,
                                  public ::testing::WithParamInterface<ColorSourceCase>
{
};

TEST_P(RigidPieceColorSourceTest, SquareOneHoldsKAndUnknownTypesGetTheSkewbRow)
{
    const SourceOverride override(GetParam().source);
    const QMap<QString, QString> square1 = get_puzzle_colors(QStringLiteral("square1"));
    EXPECT_EQ(square1.value(QStringLiteral("K")), QStringLiteral("#000000"));
    EXPECT_EQ(square1.size(), 7);
    EXPECT_EQ(get_puzzle_colors(QStringLiteral("megaminx")), COLORS.value(QStringLiteral("skewb")));
    EXPECT_EQ(get_puzzle_colors(QString()), COLORS.value(QStringLiteral("skewb")));
}

INSTANTIATE_TEST_SUITE_P(
    Sources, RigidPieceColorSourceTest,
    ::testing::Values(ColorSourceCase{"settings",
                                      [](const QString& puzzle) {
                                          return SettingsManager::instance().get_puzzle_colors(
                                              puzzle);
                                      }},
                      ColorSourceCase{"none", nullptr},
                      ColorSourceCase{"empty",
                                      [](const QString&) { return QMap<QString, QString>(); }},
                      ColorSourceCase{"failing",
                                      [](const QString&) -> QMap<QString, QString> {
                                          throw std::runtime_error("no settings");
                                      }}),
    [](const ::testing::TestParamInfo<ColorSourceCase>& info) { return info.param.name; });

TEST_F(RigidPieceTest, BuiltInTableAnswersWhenTheSourceFails)
{
    const SourceOverride override(
        [](const QString&) -> QMap<QString, QString> { throw std::runtime_error("no settings"); });
    for (const char* type : {"skewb", "pyraminx", "square1"})
        EXPECT_EQ(get_puzzle_colors(QString::fromLatin1(type)),
                  COLORS.value(QString::fromLatin1(type)))
            << type;
}

} // namespace
