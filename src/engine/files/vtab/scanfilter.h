#pragma once

#include "engine/files/vtab/tablefile.h"

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine::files {

// What a constraint of a statement asks of a column: a comparison with a
// value, membership of an IN list, or LIKE with a pattern.
enum class Comparison : std::uint8_t { Equal, Greater, GreaterOrEqual, Less, LessOrEqual, In, Like };

// A constraint the scan may check before SQLite does: `column op value`;
// for In, value is the list as sqlite3_vtab_in_first() reads it.
struct ScanConstraint {
    int column;
    Comparison op;
    sqlite3_value* value;
};

// The records a scan can pass over: those that certainly fail one of the
// constraints it took, as SQLite would decide them. A constraint it cannot
// decide exactly as SQLite does for some value passes that value, and
// SQLite, which checks each row it gets, decides.
class ScanFilter {
public:
    // Takes the constraints it can decide on columns of these fields (each
    // equality and IN compared with BINARY, as the plan asked for).
    void reset(const std::vector<ScanConstraint>& constraints, const std::vector<Field>& fields);

    bool empty() const { return columns_.empty(); }

    // Whether the record the reader stands on fails a constraint: each
    // column the constraints name is read once. Throws Error as cell() does.
    bool rulesOut(RecordReader& reader) const
    {
        return rulesOutWith([&](int column) { return std::optional<Value>(reader.cell(column)); });
    }

    // The same decision on cells `cell(column)` gives as std::optional<Value>;
    // a column it has no value of (nullopt) keeps the record, as unsure.
    template<typename CellOf>
    bool rulesOutWith(CellOf&& cell) const
    {
        for (const Column& column : columns_) {
            const std::optional<Value> value = cell(column.index);
            if (!value)
                return false;
            for (const Term& term : column.terms)
                if (term.range && (value->type == ValueType::Real || value->type == ValueType::Integer)
                        ? failsRange(term, *value)
                        : fails(term, *value))
                    return true;
        }
        return false;
    }

    // The columns the constraints name, ascending.
    std::vector<int> columns() const;

private:
    // One comparison, its value as the column compares with it: a text made
    // a number first where the column has numeric affinity.
    struct Term {
        Comparison op = Comparison::Equal;
        bool range = false;      // a comparison with a number that a double holds exactly
        double bound = 0;        // that number
        int type = SQLITE_TEXT; // of the value, after that affinity
        bool numericColumn = false;
        std::int64_t integer = 0;
        double real = 0;
        std::string text;          // an equality's text, or a LIKE pattern
        std::vector<Term> anyOf;   // In: equalities, one of which must hold
    };
    struct Column {
        int index = 0;
        std::vector<Term> terms;
    };

    static bool fails(const Term& term, const Value& value);
    // fails() of a range term and a number, as doubles where they hold both exactly.
    static bool failsRange(const Term& term, const Value& value)
    {
        constexpr std::int64_t exact = std::int64_t{1} << 53;
        if (value.type == ValueType::Integer && (value.integer <= -exact || value.integer >= exact))
            return fails(term, value);
        const double x = value.type == ValueType::Real ? value.real : static_cast<double>(value.integer);
        const double y = term.bound;
        switch (term.op) {
        case Comparison::Equal:
            return x < y || x > y;
        case Comparison::Greater:
            return x <= y;
        case Comparison::GreaterOrEqual:
            return x < y;
        case Comparison::Less:
            return x >= y;
        case Comparison::LessOrEqual:
            return x > y;
        default:
            return false; // NaN fails none of them
        }
    }
    static bool takeValue(Comparison op, SqlType type, sqlite3_value* value, Term& term);
    static bool takeIn(SqlType type, sqlite3_value* list, Term& term);
    static bool takeLike(sqlite3_value* pattern, Term& term);
    void add(int column, Term term);

    std::vector<Column> columns_;
};

// Whether a LIKE pattern is one the scan checks: valid UTF-8 text of a
// prefix without wildcards and then only '%' (`Ab%`).
bool isLikePrefix(std::string_view pattern);

} // namespace engine::files
