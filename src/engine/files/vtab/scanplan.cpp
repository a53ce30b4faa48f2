#include "engine/files/vtab/scanplan.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace engine::files {

namespace {

// A scan reads every record of the file; this many, for want of a count
// before the read.
constexpr double fileRows = 1e6;

constexpr char limitLetter = 'L';
constexpr char offsetLetter = 'O';

// The comparisons the scan checks itself, by the letter idxStr names them with.
struct ScanOp {
    unsigned char constraint;
    char letter;
    Comparison op;
    double selectivity; // of the rows that meet it, for estimatedRows
};

constexpr ScanOp scanOps[] = {
    {SQLITE_INDEX_CONSTRAINT_EQ, '=', Comparison::Equal, 0.1},
    {SQLITE_INDEX_CONSTRAINT_EQ, 'i', Comparison::In, 0.2},
    {SQLITE_INDEX_CONSTRAINT_GT, '>', Comparison::Greater, 0.25},
    {SQLITE_INDEX_CONSTRAINT_GE, 'g', Comparison::GreaterOrEqual, 0.25},
    {SQLITE_INDEX_CONSTRAINT_LT, '<', Comparison::Less, 0.25},
    {SQLITE_INDEX_CONSTRAINT_LE, 'l', Comparison::LessOrEqual, 0.25},
    {SQLITE_INDEX_CONSTRAINT_LIKE, 'k', Comparison::Like, 0.1},
};

const ScanOp* opOf(Comparison op)
{
    for (const ScanOp& candidate : scanOps)
        if (candidate.op == op)
            return &candidate;
    return nullptr;
}

bool isNumeric(SqlType type)
{
    return type == SqlType::Numeric || type == SqlType::Integer || type == SqlType::Real;
}

// The comparison the scan checks for constraint i, if any: equalities (and
// IN lists, asked for whole) in BINARY on all but BLOB columns, ranges on
// columns of numeric affinity, LIKE on any.
std::optional<Comparison> usableOp(sqlite3_index_info* info, int i, const std::vector<Field>& fields)
{
    const auto& constraint = info->aConstraint[i];
    if (!constraint.usable || constraint.iColumn < 0
        || static_cast<std::size_t>(constraint.iColumn) >= fields.size())
        return std::nullopt;
    const SqlType type = fields[static_cast<std::size_t>(constraint.iColumn)].type;
    switch (constraint.op) {
    case SQLITE_INDEX_CONSTRAINT_EQ:
        if (type == SqlType::Blob || sqlite3_stricmp(sqlite3_vtab_collation(info, i), "BINARY") != 0)
            return std::nullopt;
        // An IN list that SQLite cannot hand over whole would be one scan
        // per value, rows in the order of the values; only the first 32
        // constraints can say.
        if (sqlite3_vtab_in(info, i, -1))
            return Comparison::In;
        return i < 32 ? std::optional(Comparison::Equal) : std::nullopt;
    case SQLITE_INDEX_CONSTRAINT_GT:
        return isNumeric(type) ? std::optional(Comparison::Greater) : std::nullopt;
    case SQLITE_INDEX_CONSTRAINT_GE:
        return isNumeric(type) ? std::optional(Comparison::GreaterOrEqual) : std::nullopt;
    case SQLITE_INDEX_CONSTRAINT_LT:
        return isNumeric(type) ? std::optional(Comparison::Less) : std::nullopt;
    case SQLITE_INDEX_CONSTRAINT_LE:
        return isNumeric(type) ? std::optional(Comparison::LessOrEqual) : std::nullopt;
    case SQLITE_INDEX_CONSTRAINT_LIKE:
        return Comparison::Like;
    default:
        return std::nullopt;
    }
}

// The integer value of constraint i when SQLite knows it already.
std::optional<std::int64_t> knownInteger(sqlite3_index_info* info, int i)
{
    sqlite3_value* value = nullptr;
    if (sqlite3_vtab_rhs_value(info, i, &value) != SQLITE_OK || !value
        || sqlite3_value_type(value) != SQLITE_INTEGER)
        return std::nullopt;
    return sqlite3_value_int64(value);
}

} // namespace

int planScan(sqlite3_index_info* info, const std::vector<Field>& fields)
{
    double rows = fileRows;
    std::string used;
    int argument = 0;
    int limit = -1;
    int offset = -1;
    bool others = false; // constraints besides LIMIT and OFFSET
    for (int i = 0; i < info->nConstraint; ++i) {
        const unsigned char op = info->aConstraint[i].op;
        if (op == SQLITE_INDEX_CONSTRAINT_LIMIT || op == SQLITE_INDEX_CONSTRAINT_OFFSET) {
            (op == SQLITE_INDEX_CONSTRAINT_LIMIT ? limit : offset) = info->aConstraint[i].usable ? i : -1;
            continue;
        }
        others = true;
        const std::optional<Comparison> comparison = usableOp(info, i, fields);
        if (!comparison)
            continue;
        const ScanOp& scanOp = *opOf(*comparison);
        if (*comparison == Comparison::In)
            sqlite3_vtab_in(info, i, 1);
        info->aConstraintUsage[i].argvIndex = ++argument;
        used += scanOp.letter + std::to_string(info->aConstraint[i].iColumn) + ",";
        rows *= scanOp.selectivity;
    }
    // SQLite still applies LIMIT and OFFSET (nothing is omitted), so the
    // scan only stops after the rows they can take, and only where every
    // row it gives reaches them in the order given.
    if (limit >= 0 && !others && info->nOrderBy == 0) {
        info->aConstraintUsage[limit].argvIndex = ++argument;
        used += std::string(1, limitLetter) + ",";
        std::optional<std::int64_t> most = knownInteger(info, limit);
        if (offset >= 0) {
            info->aConstraintUsage[offset].argvIndex = ++argument;
            used += std::string(1, offsetLetter) + ",";
            const std::optional<std::int64_t> skipped = knownInteger(info, offset);
            most = most && skipped ? std::optional(*most + std::max<std::int64_t>(*skipped, 0)) : std::nullopt;
        }
        if (most && *most >= 0)
            rows = std::min(rows, static_cast<double>(*most));
    }
    rows = std::max(rows, 1.0);
    // The whole file is read whatever the plan; fewer rows cost SQLite less.
    info->estimatedCost = fileRows + rows;
    info->estimatedRows = static_cast<sqlite3_int64>(rows);
    if (!used.empty()) {
        info->idxStr = sqlite3_mprintf("%s", used.c_str());
        if (!info->idxStr)
            return SQLITE_NOMEM;
        info->needToFreeIdxStr = 1;
    }
    return SQLITE_OK;
}

ScanArguments scanArguments(const char* idxStr, int argc, sqlite3_value** argv)
{
    ScanArguments arguments;
    std::optional<std::int64_t> limit;
    std::int64_t offset = 0;
    int next = 0;
    for (const char* at = idxStr ? idxStr : ""; *at && next < argc;) {
        const char letter = *at++;
        char* end = nullptr;
        const auto column = static_cast<int>(std::strtol(at, &end, 10));
        at = *end ? end + 1 : end;
        sqlite3_value* value = argv[next++];
        const bool integer = sqlite3_value_type(value) == SQLITE_INTEGER;
        if (letter == limitLetter) {
            if (integer && sqlite3_value_int64(value) >= 0)
                limit = sqlite3_value_int64(value);
            continue;
        }
        if (letter == offsetLetter) {
            if (!integer)
                limit.reset(); // SQLite refuses it, or reads it its own way
            else
                offset = std::max<std::int64_t>(sqlite3_value_int64(value), 0);
            continue;
        }
        for (const ScanOp& op : scanOps)
            if (op.letter == letter)
                arguments.constraints.push_back({column, op.op, value});
    }
    if (limit) {
        constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
        arguments.limit = *limit > most - offset ? most : *limit + offset;
    }
    return arguments;
}

} // namespace engine::files
