// Several processes write one table at once: every update reported done is
// in the file, and a reader never sees a file that no commit wrote whole.

#include "dbasefixture.h"
#include "filetesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int updatesPerWriter = 12;
constexpr int csvRows = 20000;
constexpr int dbaseRows = 300;

// Runs f in a child process; its exit code is what f returns.
pid_t spawn(const std::function<int()>& f)
{
    const pid_t child = fork();
    if (child == 0) {
        int code = 255;
        try {
            code = f();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child: %s\n", e.what());
        }
        _exit(code);
    }
    return child;
}

int exitCodeOf(pid_t child)
{
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 254;
}

// Runs the update `updates` times in autocommit; returns how many succeeded,
// or 255 when one failed for another reason than a concurrent writer.
int runUpdates(const TempDir& dir, const std::string& sql)
{
    auto connection = connectFolder(dir);
    int done = 0;
    for (int i = 0; i < updatesPerWriter; ++i) {
        try {
            run(*connection, sql);
            ++done;
        } catch (const engine::Error& e) {
            const std::string text = e.what();
            if (text.find("another program changed the file since Tarnwick read it") == std::string::npos
                && text.find("another connection is writing the table") == std::string::npos) {
                std::fprintf(stderr, "writer: %s\n", e.what());
                return 255;
            }
        }
    }
    return done;
}

// Reads the file by its name until `stop` exists (or a minute passed); 1
// when it ever was not whole, as isWhole judges, else 0.
int watch(const std::filesystem::path& file, const std::filesystem::path& stop,
          const std::function<bool(const std::string&)>& isWhole)
{
    int torn = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!std::filesystem::exists(stop) && std::chrono::steady_clock::now() < deadline) {
        const std::string bytes = fileBytes(file);
        if (!isWhole(bytes)) {
            std::fprintf(stderr, "reader: a file of %zu bytes is not whole\n", bytes.size());
            torn = 1;
        }
        usleep(500);
    }
    return torn;
}

struct Format {
    const char* name;
    const char* table;
    std::function<void(const TempDir&)> make;
    std::string update;
    std::function<bool(const std::string&)> isWhole;
    std::function<std::string(const TempDir&)> counter; // "<v> <note>" of the row updated
};

std::string csvPad()
{
    return std::string(40, 'x');
}

bool csvIsWhole(const std::string& bytes)
{
    std::istringstream in(bytes);
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        if (std::count(line.begin(), line.end(), ',') != 2)
            return false;
        ++lines;
    }
    return lines == csvRows + 1 && !bytes.empty() && bytes.back() == '\n';
}

std::string csvCounter(const TempDir& dir)
{
    std::istringstream in(fileBytes(dir / "t.csv"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("1,", 0) == 0)
            return line.substr(2, line.find(',', 2) - 2);
    return "missing";
}

void makeDbase(const TempDir& dir)
{
    dbasetest::runPython("import dbf, sys\n"
                         "t = dbf.Table(sys.argv[1], 'id N(6,0); v N(6,0); note M', "
                         "dbf_type='db3', codepage='cp866')\n"
                         "t.open(dbf.READ_WRITE)\n"
                         "for i in range(1, " + std::to_string(dbaseRows + 1) + "):\n"
                         "    t.append((i, 0, 'n0'))\n"
                         "t.close()\n",
                         {(dir / "t.dbf").string()});
}

// The .dbf holds its header and exactly the records its header counts.
bool dbaseIsWhole(const std::string& bytes)
{
    if (bytes.size() < 12)
        return false;
    const auto* u = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t count = u[4] | u[5] << 8 | u[6] << 16 | static_cast<std::size_t>(u[7]) << 24;
    const std::size_t header = u[8] | u[9] << 8;
    const std::size_t length = u[10] | u[11] << 8;
    const std::size_t records = header + count * length;
    return count == dbaseRows && (bytes.size() == records || bytes.size() == records + 1);
}

// The counter and its memo, as python3-dbf reads them: both come from one commit.
std::string dbaseCounter(const TempDir& dir)
{
    const std::string out = dbasetest::runPython(
        "import dbf, sys\n"
        "t = dbf.Table(sys.argv[1])\n"
        "t.open()\n"
        "r = [r for r in t if r.id == 1][0]\n"
        "print(int(r.v), r.note.strip())\n"
        "t.close()\n",
        {(dir / "t.dbf").string()});
    const std::size_t space = out.find(' ');
    const std::string v = out.substr(0, space);
    const std::string note = out.substr(space + 1, out.find('\n') - space - 1);
    return note == "n" + v ? v : "torn: " + out;
}

const Format formats[] = {
    {"Csv", "t.csv",
     [](const TempDir& dir) {
         std::string text = "id,v,pad\n";
         for (int i = 1; i <= csvRows; ++i)
             text += std::to_string(i) + ",0," + csvPad() + "\n";
         dir.write("t.csv", text);
     },
     "UPDATE t SET v = cast(v AS integer) + 1 WHERE id = '1'", csvIsWhole, csvCounter},
    {"DbaseWithMemo", "t.dbf", makeDbase,
     "UPDATE t SET v = v + 1, note = 'n' || (v + 1) WHERE id = 1", dbaseIsWhole, dbaseCounter},
};

struct ConcurrencyCase {
    const Format* format;
    int writers;
};

std::string caseName(const testing::TestParamInfo<ConcurrencyCase>& info)
{
    return std::string(info.param.format->name) + "_" + std::to_string(info.param.writers)
        + "_writers";
}

class ConcurrentWriters : public testing::TestWithParam<ConcurrencyCase> {};

TEST_P(ConcurrentWriters, EveryUpdateReportedDoneIsInTheFileAndNoReaderSeesATornFile)
{
    const Format& format = *GetParam().format;
    TempDir dir;
    TempDir signals;
    format.make(dir);
    const auto stop = signals / "stop";
    const pid_t reader = spawn([&] { return watch(dir / format.table, stop, format.isWhole); });
    std::vector<pid_t> writers;
    for (int i = 0; i < GetParam().writers; ++i)
        writers.push_back(spawn([&] { return runUpdates(dir, format.update); }));
    int done = 0;
    for (pid_t writer : writers) {
        const int code = exitCodeOf(writer);
        EXPECT_LE(code, updatesPerWriter) << "a writer failed for another reason";
        done += code <= updatesPerWriter ? code : 0;
    }
    signals.write("stop", "");
    EXPECT_EQ(exitCodeOf(reader), 0) << "a reader saw a torn file";
    EXPECT_GT(done, 0);
    EXPECT_EQ(format.counter(dir), std::to_string(done))
        << "each of the " << done << " updates reported done is in the file";
    EXPECT_EQ(namesIn(dir.path()).size(), std::string(format.table) == "t.dbf" ? 2u : 1u)
        << "nothing left behind";
}

INSTANTIATE_TEST_SUITE_P(Writers, ConcurrentWriters,
                         testing::Values(ConcurrencyCase{&formats[0], 2}, ConcurrencyCase{&formats[0], 3},
                                         ConcurrencyCase{&formats[0], 8}, ConcurrencyCase{&formats[1], 2},
                                         ConcurrencyCase{&formats[1], 3}, ConcurrencyCase{&formats[1], 8}),
                         caseName);

} // namespace
