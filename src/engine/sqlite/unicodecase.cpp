#include "engine/sqlite/unicodecase.h"

#include "engine/sql/foldedtext.h"

#include "engine/error.h"

#include <unicode/ucasemap.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

namespace {

constexpr int functionFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;

enum class Mapping { Lower, Upper };

// What lower() or upper() of one connection works with.
struct CaseFunction {
    Mapping mapping;
    UCaseMap* map;
};

void destroyCaseFunction(void* p)
{
    auto* f = static_cast<CaseFunction*>(p);
    ucasemap_close(f->map);
    delete f;
}

bool isAscii(const unsigned char* s, std::size_t n)
{
    unsigned char any = 0;
    for (std::size_t i = 0; i < n; ++i)
        any |= s[i];
    return any < 0x80;
}

// The value as UTF-8 text; its data is null for NULL (or when out of memory).
std::string_view textOf(sqlite3_value* value)
{
    const auto* s = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return {s, s ? static_cast<std::size_t>(sqlite3_value_bytes(value)) : 0};
}

void resultAscii(sqlite3_context* context, Mapping mapping, const unsigned char* s, std::size_t n)
{
    char* out = static_cast<char*>(sqlite3_malloc64(n + 1));
    if (!out)
        return sqlite3_result_error_nomem(context);
    const unsigned char from = mapping == Mapping::Lower ? 'A' : 'a';
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<char>(unsigned(s[i] - from) < 26u ? s[i] ^ 0x20 : s[i]);
    sqlite3_result_text64(context, out, n, sqlite3_free, SQLITE_UTF8);
}

void resultMapped(sqlite3_context* context, const CaseFunction& f, const char* s, std::size_t n)
{
    if (n > INT32_MAX - 16)
        return sqlite3_result_error_toobig(context);
    const auto map = f.mapping == Mapping::Lower ? ucasemap_utf8ToLower : ucasemap_utf8ToUpper;
    // Case mapping seldom grows a text; when it does, ICU says by how much.
    std::string out(n + 16, '\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = map(f.map, out.data(), static_cast<int32_t>(out.size()), s,
                         static_cast<int32_t>(n), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(length), '\0');
        status = U_ZERO_ERROR;
        length = map(f.map, out.data(), length, s, static_cast<int32_t>(n), &status);
    }
    if (U_FAILURE(status))
        return sqlite3_result_error(context, (std::string("cannot change the case of a text: ")
                                              + u_errorName(status)).c_str(), -1);
    sqlite3_result_text64(context, out.data(), static_cast<sqlite3_uint64>(length),
                          SQLITE_TRANSIENT, SQLITE_UTF8);
}

// lower(X) and upper(X): NULL stays NULL, anything else is mapped as text.
void mapCase(sqlite3_context* context, int, sqlite3_value** argv)
{
    const unsigned char* s = sqlite3_value_text(argv[0]);
    if (!s)
        return;
    const auto n = static_cast<std::size_t>(sqlite3_value_bytes(argv[0]));
    const auto& f = *static_cast<const CaseFunction*>(sqlite3_user_data(context));
    if (isAscii(s, n))
        return resultAscii(context, f.mapping, s, n);
    resultMapped(context, f, reinterpret_cast<const char*>(s), n);
}

// like(pattern, text) and like(pattern, text, escape), the functions behind
// LIKE, with SQLite's own limits and messages; NULL when an argument has no
// text (is NULL), as SQLite's own gives, and, where the library is built so,
// no match for a blob. The user data is non-null when blobs match nothing.
void like(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (sqlite3_user_data(context)
        && (sqlite3_value_type(argv[0]) == SQLITE_BLOB || sqlite3_value_type(argv[1]) == SQLITE_BLOB))
        return sqlite3_result_int(context, 0);
    const std::string_view pattern = textOf(argv[0]);
    const std::string_view text = textOf(argv[1]);
    if (!pattern.data() || !text.data())
        return;
    const int limit = sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
    if (pattern.size() > static_cast<std::size_t>(limit))
        return sqlite3_result_error(context, "LIKE or GLOB pattern too complex", -1);
    std::optional<char32_t> escape;
    if (argc == 3) {
        const std::string_view e = textOf(argv[2]);
        if (!e.data())
            return;
        escape = singleCharacter(e);
        if (!escape)
            return sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
    }
    sqlite3_result_int(context, likeMatches(pattern, text, escape) ? 1 : 0);
}

int compareNoCase(void*, int lengthA, const void* a, int lengthB, const void* b)
{
    return compareFolded({static_cast<const char*>(a), static_cast<std::size_t>(lengthA)},
                         {static_cast<const char*>(b), static_cast<std::size_t>(lengthB)});
}

void check(sqlite3* db, int rc, const std::string& what)
{
    if (rc != SQLITE_OK)
        throw Error("cannot install the Unicode-aware " + what + " on a connection: "
                    + sqlite3_errmsg(db));
}

void installCaseFunction(sqlite3* db, const char* name, Mapping mapping)
{
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* map = ucasemap_open("", 0, &status);
    if (U_FAILURE(status))
        throw Error(std::string("cannot install the Unicode-aware ") + name + "(): "
                    + u_errorName(status));
    // From here SQLite owns f, and destroys it also when registering fails.
    auto* f = new CaseFunction{mapping, map};
    check(db, sqlite3_create_function_v2(db, name, 1, functionFlags, f, mapCase, nullptr, nullptr,
                                         destroyCaseFunction),
          std::string(name) + "()");
}

} // namespace

void installUnicodeLike(sqlite3* db)
{
    static int blobsMatchNothing = 1;
    void* blobs = sqlite3_compileoption_used("LIKE_DOESNT_MATCH_BLOBS") ? &blobsMatchNothing : nullptr;
    for (const int arguments : {2, 3})
        check(db, sqlite3_create_function_v2(db, "like", arguments, functionFlags, blobs, like, nullptr,
                                             nullptr, nullptr),
              "LIKE");
}

void installUnicodeLowerUpperNocase(sqlite3* db)
{
    installCaseFunction(db, "lower", Mapping::Lower);
    installCaseFunction(db, "upper", Mapping::Upper);
    check(db, sqlite3_create_collation_v2(db, "NOCASE", SQLITE_UTF8, nullptr, compareNoCase, nullptr),
          "NOCASE collation");
}

void installUnicodeCase(sqlite3* db)
{
    installUnicodeLike(db);
    installUnicodeLowerUpperNocase(db);
}

} // namespace engine
