/*
 * Produces the cross distance table on a worker thread, from a compressed cache file when that is
 * usable and by breadth-first search otherwise. The table is moved into a shared, immutable
 * engine, which is handed out through the done signal. After a fresh build the signal comes first
 * and the cache is written afterwards from the engine's own tables. The abort flag is the state
 * shared with other threads; it is polled for each state during a build and before each hand-over.
 */
#include "solving/cross_table_builder.h"

#include "common/console.h"

#include <QFile>
#include <QtEndian>

#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace {

// The cache file, gzip over: magic, layout version, state count, move count
// (four little-endian 32-bit words), then the signatures (8 bytes per state),
// the successors (little-endian 32-bit, 18 per state) and the distances (a
// byte per state).
constexpr char MAGIC[4] = {'K', 'X', 'T', 'B'};
// A cache with another number is refused and rebuilt, so this has to change whenever the byte
// layout does.
constexpr uint32_t LAYOUT_VERSION = 11;
constexpr size_t N = CrossSolverEngine::STATE_COUNT;
constexpr size_t M = CrossSolverEngine::MOVE_COUNT;

// Shifting makes the byte order independent of the machine: 18 is stored as 18, 0, 0, 0.
void put_le32(unsigned char* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t get_le32(const unsigned char* in)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(in[i]) << (8 * i);
    return value;
}

// Reads exactly `size` bytes; false on a short or damaged read.
bool read_exact(gzFile file, void* out, size_t size)
{
    auto* bytes = static_cast<unsigned char*>(out);
    while (size > 0) {
        // gzread returns its count as an int, so a request has to fit one. The largest section,
        // the successors with 190080 * 18 * 4 = 13685760 bytes, still fits in a single 16 MiB
        // chunk.
        const unsigned chunk = static_cast<unsigned>(std::min<size_t>(size, 1u << 24));
        const int got = gzread(file, bytes, chunk);
        // Zero means the data ended early and a negative value an error. A shorter positive count
        // just continues the loop.
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

bool write_all(gzFile file, const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const unsigned chunk = static_cast<unsigned>(std::min<size_t>(size, 1u << 24));
        if (gzwrite(file, bytes, chunk) != static_cast<int>(chunk))
            return false;
        bytes += chunk;
        size -= chunk;
    }
    return true;
}

// Closes the file on every early return. Code that closes the file itself must set the pointer to
// null, or it would be closed twice.
struct GzCloser
{
    gzFile file;
    ~GzCloser()
    {
        if (file)
            gzclose(file);
    }
};

}  // namespace

CrossTableBuilder::CrossTableBuilder(QString cache_path, QObject* parent)
    : QThread(parent)
    , cache_path_(std::move(cache_path))
{
}

// Qt does not allow a running QThread to be destroyed, so this blocks until run() returns. A cache
// write in progress does not look at the abort flag and is waited for.
CrossTableBuilder::~CrossTableBuilder()
{
    abort();
    wait();
}

// Walks outward from the solved state, so the first meeting with a state is by a shortest path and
// its distance is final. Returns nothing only when aborted.
std::optional<CrossTables> CrossTableBuilder::build_tables(const std::atomic<bool>& aborted,
                                                           const std::function<void(int, const QString&)>& progress)
{
    CrossTables tables;
    tables.signatures.reserve(N);
    tables.successors.reserve(N * M);
    tables.distances.reserve(N);
    std::vector<int32_t> state_by_code(CrossSolverEngine::SIGNATURE_CODES, -1);
    tables.signatures.push_back(CrossSolverEngine::SOLVED_SIGNATURE);
    tables.distances.push_back(0);
    state_by_code[static_cast<size_t>(CrossSolverEngine::signature_code(CrossSolverEngine::SOLVED_SIGNATURE))] = 0;
    // States are numbered in the order they are met, so the list is its own queue.
    for (size_t taken = 0; taken < tables.signatures.size(); ++taken) {
        if (aborted)
            return std::nullopt;
        // Copied, because the loop below appends to the same vector.
        const CrossSignature current = tables.signatures[taken];
        const uint8_t next_distance = static_cast<uint8_t>(tables.distances[taken] + 1);
        for (int m = 0; m < CrossSolverEngine::MOVE_COUNT; ++m) {
            const CrossSignature next = CrossSolverEngine::apply_to_signature(current, m);
            int32_t& state = state_by_code[static_cast<size_t>(CrossSolverEngine::signature_code(next))];
            if (state < 0) {
                // The current size is the number the new state gets, so it must be read before the
                // push.
                state = static_cast<int32_t>(tables.signatures.size());
                tables.signatures.push_back(next);
                tables.distances.push_back(next_distance);
            }
            // Pushed for known and new states alike, which keeps move m of state s at index s * 18
            // + m.
            tables.successors.push_back(state);
        }
        const size_t count = taken + 1;
        // The callback may be empty. At 95040 states it reports 50 percent.
        if (progress && count % PROGRESS_EVERY == 0)
            progress(static_cast<int>(count * 100 / N), QStringLiteral("Mapping %1...").arg(count));
    }
    return tables;
}

std::optional<CrossTables> CrossTableBuilder::read_cache(const QString& path)
{
    if (!QFile::exists(path))
        return std::nullopt;
    GzCloser gz{gzopen(QFile::encodeName(path).constData(), "rb")};
    if (!gz.file)
        return std::nullopt;
    // zlib accepts a new buffer size only before the first read.
    gzbuffer(gz.file, 1u << 20);
    unsigned char header[16];
    // A plain (unzipped) file would be passed through as it is: not ours.
    if (!read_exact(gz.file, header, sizeof header) || gzdirect(gz.file)
        || std::memcmp(header, MAGIC, sizeof MAGIC) != 0 || get_le32(header + 4) != LAYOUT_VERSION
        || get_le32(header + 8) != N || get_le32(header + 12) != M)
        return std::nullopt;
    CrossTables tables;
    tables.signatures.resize(N);
    tables.successors.resize(N * M);
    tables.distances.resize(N);
    if (!read_exact(gz.file, tables.signatures.data(), N * sizeof(CrossSignature))
        || !read_exact(gz.file, tables.successors.data(), N * M * sizeof(int32_t))
        || !read_exact(gz.file, tables.distances.data(), N))
        return std::nullopt;
    // Reading past the end checks the gzip trailer (a missing one reads as
    // an unexpected end); trailing bytes are damage.
    unsigned char extra = 0;
    int error = Z_OK;
    if (gzread(gz.file, &extra, 1) != 0 || (gzerror(gz.file, &error), error != Z_OK))
        return std::nullopt;
    // Converted before the check below, which compares these numbers with real states. On
    // little-endian machines nothing changes.
    for (int32_t& state : tables.successors)
        state = qFromLittleEndian(state);
    // Intact compression says nothing about the contents, so the values are verified before an
    // engine may index with them.
    if (!CrossSolverEngine::tables_are_consistent(tables))
        return std::nullopt;
    return tables;
}

bool CrossTableBuilder::write_cache(const QString& path, const CrossTables& tables, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // The copies below use fixed sizes, so vectors of any other length have to be refused first.
    if (tables.signatures.size() != N || tables.successors.size() != N * M || tables.distances.size() != N)
        return fail(QStringLiteral("the table is incomplete"));
    std::vector<unsigned char> body(16 + N * sizeof(CrossSignature) + N * M * 4 + N);
    std::memcpy(body.data(), MAGIC, sizeof MAGIC);
    put_le32(body.data() + 4, LAYOUT_VERSION);
    put_le32(body.data() + 8, N);
    put_le32(body.data() + 12, M);
    unsigned char* out = body.data() + 16;
    std::memcpy(out, tables.signatures.data(), N * sizeof(CrossSignature));
    out += N * sizeof(CrossSignature);
    for (int32_t state : tables.successors) {
        put_le32(out, static_cast<uint32_t>(state));
        out += 4;
    }
    std::memcpy(out, tables.distances.data(), N);

    // Written beside the target and moved over it, so a failed write never
    // leaves half a file under the cache's name.
    const QString temporary = path + QStringLiteral(".tmp");
    {
        // The 1 selects zlib's fastest compression level.
        GzCloser gz{gzopen(QFile::encodeName(temporary).constData(), "wb1")};
        if (!gz.file)
            return fail(QStringLiteral("cannot create %1").arg(temporary));
        const bool written = write_all(gz.file, body.data(), body.size());
        // Closing flushes the remaining data and can fail itself, so its result counts as part of
        // the write. Clearing the pointer keeps GzCloser from closing again.
        const int closed = gzclose(gz.file);
        gz.file = nullptr;
        if (!written || closed != Z_OK) {
            QFile::remove(temporary);
            return fail(QStringLiteral("cannot write %1").arg(temporary));
        }
    }
    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(path);
    // On some platforms rename fails when the target exists. The fallback then removes the old
    // cache first, because QFile::rename does not overwrite.
    if (std::rename(from.constData(), to.constData()) != 0) {
        QFile::remove(path);
        if (!QFile::rename(temporary, path)) {
            QFile::remove(temporary);
            return fail(QStringLiteral("cannot replace %1").arg(path));
        }
    }
    return true;
}

// Runs on the worker thread. A good cache ends the work without writing anything; an unusable one
// is reported and leads to a rebuild.
void CrossTableBuilder::run()
{
    if (QFile::exists(cache_path_)) {
        emit progress(10, LOADING_TEXT);
        if (std::optional<CrossTables> tables = read_cache(cache_path_)) {
            if (!aborted_)
                emit done(std::make_shared<const CrossSolverEngine>(std::move(*tables)));
            return;
        }
        console::print(QStringLiteral("The cross table cache %1 is damaged or of another layout; building it again.")
                           .arg(cache_path_));
    }
    if (aborted_)
        return;
    emit progress(0, BUILDING_TEXT);
    std::optional<CrossTables> tables
        = build_tables(aborted_, [this](int percent, const QString& text) { emit progress(percent, text); });
    if (!tables)
        return;
    // The panel gets the engine before the file is compressed; a cache that
    // cannot be written costs the next start a rebuild, not this one its engine.
    const CrossEngineHandle engine = std::make_shared<const CrossSolverEngine>(std::move(*tables));
    // An abort arriving this late suppresses only the signal. The finished table is still written
    // for the next start.
    if (!aborted_)
        emit done(engine);
    QString error;
    if (!write_cache(cache_path_, engine->tables(), &error))
        console::print(QStringLiteral("The cross table cache could not be written: %1").arg(error));
}
