/*
 * Builds the Pyraminx as rigid pieces in space and turns a move's text into an animation of the
 * pieces it takes. reset cuts each of the four faces into nine triangles and gathers those with
 * the same piece id, which makes 14 pieces: 4 tips, 6 edges and 4 centres. pieces and piece_info
 * run in parallel, so an index means the same piece in both. get_move_animation changes nothing by
 * itself; the pieces turn when its on_complete runs.
 */
#include "puzzle/pyraminx_model.h"

#include <QMap>

#include <array>
#include <cmath>
#include <numbers>

namespace {

// Centres above these heights along a vertex axis lie in that vertex's tip or in
// its two layers; the gaps between the heights of neighbouring pieces are wide.
constexpr double TIP_HEIGHT = 0.45;
// Both limits are absolute heights, so they have to change along with PyraminxModel::EDGE_LENGTH.
constexpr double LAYER_HEIGHT = 0.15;

// Corners of a regular tetrahedron centred on the origin: each lies h away from it, with the base
// plane at -h / 3. Because of that centring, the direction to a corner can serve directly as its
// turning axis.
Vec3 vertex(QChar name)
{
    const double h = PyraminxModel::EDGE_LENGTH * std::sqrt(6.0) / 4.0;
    const double radius = PyraminxModel::EDGE_LENGTH / std::sqrt(3.0);
    auto base = [&](double degrees) {
        const double a = degrees * std::numbers::pi / 180.0;
        return Vec3{radius * std::cos(a), -h / 3.0, radius * std::sin(a)};
    };
    switch (name.unicode()) {
    case 'U': return {0.0, h, 0.0};
    case 'L': return base(150.0);
    case 'R': return base(30.0);
    default: return base(270.0); // B
    }
}

// Splits each face side into thirds, with i steps towards p1 and j towards p2 and i + j at most 3.
// (3, 0) is p1 itself and (1, 1) is the middle of the face.
Vec3 grid_point(const Vec3& p0, const Vec3& p1, const Vec3& p2, int i, int j)
{
    Vec3 p{};
    for (size_t k = 0; k < 3; ++k)
        p[k] = p0[k] + (p1[k] - p0[k]) * i / 3.0 + (p2[k] - p0[k]) * j / 3.0;
    return p;
}

// The letters are sorted so that both faces sharing an edge give the same id: F meets it as U, L
// and face L does too, and both get "edge_L_U".
QString edge_id(QChar a, QChar b)
{
    if (b < a)
        std::swap(a, b);
    return QStringLiteral("edge_") + a + QLatin1Char('_') + b;
}

// All nine entries wind the same way as P0, P1, P2; a new or edited one must keep that order.
struct Triangle
{
    std::array<std::array<int, 2>, 3> points; // grid (i, j) of each corner
    QString (*piece)(QChar p0, QChar p1, QChar p2);
};

const std::array<Triangle, 9> TRIANGLES = {{
    {{{{0, 0}, {1, 0}, {0, 1}}},
     [](QChar p0, QChar, QChar) { return QStringLiteral("tip_") + p0; }},
    {{{{2, 0}, {3, 0}, {2, 1}}},
     [](QChar, QChar p1, QChar) { return QStringLiteral("tip_") + p1; }},
    {{{{0, 2}, {1, 2}, {0, 3}}},
     [](QChar, QChar, QChar p2) { return QStringLiteral("tip_") + p2; }},
    {{{{1, 0}, {2, 0}, {1, 1}}}, [](QChar p0, QChar p1, QChar) { return edge_id(p0, p1); }},
    {{{{0, 1}, {1, 1}, {0, 2}}}, [](QChar p0, QChar, QChar p2) { return edge_id(p0, p2); }},
    {{{{1, 1}, {2, 1}, {1, 2}}}, [](QChar, QChar p1, QChar p2) { return edge_id(p1, p2); }},
    {{{{1, 1}, {0, 1}, {1, 0}}},
     [](QChar p0, QChar, QChar) { return QStringLiteral("center_") + p0; }},
    {{{{2, 1}, {1, 1}, {2, 0}}},
     [](QChar, QChar p1, QChar) { return QStringLiteral("center_") + p1; }},
    {{{{1, 2}, {0, 2}, {1, 1}}},
     [](QChar, QChar, QChar p2) { return QStringLiteral("center_") + p2; }},
}};

// The corners run counter-clockwise as seen from outside, which through the triangle table settles
// the winding of every triangle on the face.
struct Face
{
    const char* name;
    const char* corners; // P0, P1, P2
};

// Face order decides piece order, which the canvas and replays rely on.
constexpr std::array<Face, 4> FACES = {{{"F", "ULR"}, {"R", "URB"}, {"L", "UBL"}, {"D", "LBR"}}};

} // namespace

PyraminxModel::PyraminxModel()
{
    reset();
}

void PyraminxModel::reset()
{
    pieces.clear();
    piece_info.clear();
    const QMap<QString, QString> colors = get_puzzle_colors(puzzle_type());
    QMap<QString, size_t> index_of;
    for (const Face& face : FACES) {
        const QString corners = QLatin1String(face.corners);
        const std::array<Vec3, 3> p = {vertex(corners[0]), vertex(corners[1]), vertex(corners[2])};
        const QString color =
            colors.value(QLatin1String(face.name), QString::fromLatin1(DARK_FACE));
        for (const Triangle& triangle : TRIANGLES) {
            const QString id = triangle.piece(corners[0], corners[1], corners[2]);
            auto found = index_of.find(id);
            if (found == index_of.end()) {
                found = index_of.insert(id, pieces.size());
                pieces.emplace_back();
                piece_info.push_back({id, id.section(QLatin1Char('_'), 0, 0)});
            }
            // Taken only after emplace_back, which may move the elements and leave an earlier
            // reference dangling.
            RigidPiece& piece = pieces[found.value()];
            // Triangles of a piece share no vertices: each appends its own three, so its indices
            // start at the current count.
            const int first = static_cast<int>(piece.vertices.size());
            for (const auto& [i, j] : triangle.points)
                piece.vertices.push_back(grid_point(p[0], p[1], p[2], i, j));
            piece.faces_indices.push_back({first, first + 1, first + 2});
            piece.face_colors.push_back(color);
        }
    }
}

// A capital such as "R" takes the layers at that corner, "r" the tip alone and "[R]" the whole
// puzzle; a prime anywhere reverses the turn. Anything else, "R2" included, gives nullopt.
std::optional<MoveAnimation> PyraminxModel::get_move_animation(const QString& move,
                                                               const std::optional<QString>&)
{
    QString text = move.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const bool prime = text.contains(QLatin1Char('\''));
    text.remove(QLatin1Char('\''));

    enum class Kind { Layers, Tip, Rotation };
    Kind kind = Kind::Layers;
    QString letter = text;
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']'))) {
        kind = Kind::Rotation;
        letter = text.mid(1, text.size() - 2);
    } else if (text.size() == 1 && text[0].isLower()) {
        // Has to be decided before the letter is raised to upper case, since case is all that
        // tells a tip from a layer turn.
        kind = Kind::Tip;
    }
    letter = letter.toUpper();
    if (letter.size() != 1 || !QStringLiteral("ULRB").contains(letter[0]))
        return std::nullopt;

    MoveAnimation animation;
    animation.axis = geometry::normalize_vector(vertex(letter[0]));
    animation.angle_deg = prime ? TURN_DEGREES : -TURN_DEGREES;
    for (size_t i = 0; i < pieces.size(); ++i) {
        // Pieces are chosen by where they are now, so moves stay right after rotations.
        const double height = geometry::dot(pieces[i].current_center(), animation.axis);
        // A tip turn checks the type as well as the height; a layer turn goes by height alone and
        // so takes the tip along.
        const bool taken = kind == Kind::Rotation ||
                           (kind == Kind::Tip && piece_info[i].type == QLatin1String("tip") &&
                            height > TIP_HEIGHT) ||
                           (kind == Kind::Layers && height > LAYER_HEIGHT);
        if (taken)
            animation.affected_pieces.push_back(static_cast<int>(i));
    }
    if (animation.affected_pieces.empty())
        return std::nullopt;
    // The callback holds this model's pointer and the list of pieces chosen now, so the model must
    // outlive the animation and no other turn should come in between.
    animation.on_complete = [this, axis = animation.axis, angle = animation.angle_deg,
                             affected = animation.affected_pieces] {
        turn_pieces(axis, angle, affected);
    };
    return animation;
}

bool PyraminxModel::is_solved() const
{
    // No sticker colours are compared here; the answer rests on how the pieces are turned.
    return pieces_turned_alike(0.05);
}
