#include "exportfigures.h"
#include "filedata.h"
#include "filefigures.h"
#include "folderfigures.h"
#include "groupbyfigures.h"
#include "paradoxfigures.h"
#include "likefigures.h"
#include "livefigures.h"
#include "pgfigures.h"
#include "sqlitedata.h"
#include "sqlitefigures.h"
#include "startupfigures.h"
#include "writefigures.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: tarnwick_bench make-sqlite FILE ROWS\n"
                 "       tarnwick_bench first-rows BIG_DIR SMALL_DIR ROUNDS\n"
                 "       tarnwick_bench scan-sqlite DIR [SUFFIX]\n"
                 "       tarnwick_bench raw-scan FILE ROUNDS\n"
                 "       tarnwick_bench cli-scan FILE ROUNDS\n"
                 "       tarnwick_bench pg BIG_ROWS SMALL_ROWS ROUNDS\n"
                 "       tarnwick_bench startup ROUNDS\n"
                 "       tarnwick_bench make-files DIR ROWS\n"
                 "       tarnwick_bench file-first-rows BIG_DIR SMALL_DIR ROUNDS LABEL\n"
                 "       tarnwick_bench file-scan DIR LABEL\n"
                 "       tarnwick_bench engine-scan DIR ROUNDS LABEL\n"
                 "       tarnwick_bench csv-update DIR ROUNDS | dbf-update DIR ROUNDS\n"
                 "       tarnwick_bench make-csv FILE ROWS | make-csv-bytes FILE BYTES\n"
                 "       tarnwick_bench csv-count DIR ROUNDS | csv-filter DIR ROUNDS | csv-sniff FILE ROUNDS\n"
                 "       tarnwick_bench make-update-csv DIR ROWS | csv-update-all DIR\n"
                 "       tarnwick_bench create-as DIR ROWS [NAME]\n"
                 "       tarnwick_bench group-by CSV_DIR SQLITE_DIR ROUNDS\n"
                 "       tarnwick_bench make-paradox FILE ROWS\n"
                 "       tarnwick_bench ui-stall DIR | lock-release DIR | cancel-sqlite DIR ROUNDS\n"
                 "       tarnwick_bench cancel-pg ROUNDS\n"
                 "       tarnwick_bench like ROUNDS\n"
                 "       tarnwick_bench make-folder DIR FILES | folder-connect DIR ROUNDS LABEL\n"
                 "       tarnwick_bench export DIR SCRATCH_DIR ROUNDS\n");
    return 2;
}

int runMode(const std::vector<std::string>& args)
{
    const std::string& mode = args[0];
    const auto count = args.size();
    if (mode == "make-sqlite" && count == 3)
        makeBigTable(args[1], std::stoll(args[2]));
    else if (mode == "export" && count == 4)
        exportFigures(args[1], args[2], std::stoi(args[3]));
    else if (mode == "first-rows" && count == 4)
        firstRowsFigures(args[1], args[2], std::stoi(args[3]));
    else if (mode == "scan-sqlite" && (count == 2 || count == 3))
        scanFigures(args[1], count == 3 ? "_" + args[2] : std::string());
    else if (mode == "raw-scan" && count == 3)
        rawScanFigures(args[1], std::stoi(args[2]));
    else if (mode == "cli-scan" && count == 3)
        shellScanFigures(args[1], std::stoi(args[2]));
    else if (mode == "pg" && count == 4)
        pgFigures(std::stoll(args[1]), std::stoll(args[2]), std::stoi(args[3]));
    else if (mode == "startup" && count == 2)
        startupFigures(std::stoi(args[1]));
    else if (mode == "ui-stall" && count == 2)
        uiStallFigures(args[1]);
    else if (mode == "lock-release" && count == 2)
        lockReleaseFigures(args[1]);
    else if (mode == "cancel-sqlite" && count == 3)
        cancelSqliteFigures(args[1], std::stoi(args[2]));
    else if (mode == "cancel-pg" && count == 2)
        cancelPostgresFigures(std::stoi(args[1]));
    else if (mode == "make-files" && count == 3)
        makeFileTables(args[1], std::stoll(args[2]));
    else if (mode == "file-first-rows" && count == 5)
        fileFirstRowsFigures(args[1], args[2], std::stoi(args[3]), args[4]);
    else if (mode == "file-scan" && count == 3)
        fileScanFigures(args[1], args[2]);
    else if (mode == "engine-scan" && count == 4)
        engineScanFigures(args[1], std::stoi(args[2]), args[3]);
    else if (mode == "group-by" && count == 4)
        groupByFigures(args[1], args[2], std::stoi(args[3]));
    else if (mode == "csv-update" && count == 3)
        csvUpdateFigures(args[1], std::stoi(args[2]));
    else if (mode == "dbf-update" && count == 3)
        dbfUpdateFigures(args[1], std::stoi(args[2]));
    else if (mode == "like" && count == 2)
        likeFigures(std::stoi(args[1]));
    else if (mode == "make-csv" && count == 3)
        makeCsvFile(args[1], std::stoll(args[2]));
    else if (mode == "make-csv-bytes" && count == 3)
        makeCsvFile(args[1], 0, std::stoll(args[2]));
    else if (mode == "csv-count" && count == 3)
        csvCountFigures(args[1], std::stoi(args[2]));
    else if (mode == "csv-filter" && count == 3)
        csvFilterFigures(args[1], std::stoi(args[2]));
    else if (mode == "csv-sniff" && count == 3)
        csvSniffFigures(args[1], std::stoi(args[2]));
    else if (mode == "make-update-csv" && count == 3)
        makeUpdateCsv(args[1], std::stoll(args[2]));
    else if (mode == "csv-update-all" && count == 2)
        csvUpdateAllFigures(args[1]);
    else if (mode == "make-folder" && count == 3)
        makeFolderOfFiles(args[1], std::stoi(args[2]));
    else if (mode == "folder-connect" && count == 4)
        folderConnectFigures(args[1], std::stoi(args[2]), args[3]);
    else if (mode == "create-as" && (count == 3 || count == 4))
        createAsFigures(args[1], std::stoll(args[2]), count == 4 ? args[3] : "x.csv");
    else if (mode == "make-paradox" && count == 3)
        makeParadoxTable(args[1], std::stoll(args[2]));
    else
        return usage();
    return 0;
}

// Modes that show the window; the others run without a QApplication, so
// that nothing of Qt's (its threads among them) weighs on their loops.
bool showsWindow(const std::string& mode)
{
    return mode == "first-rows" || mode == "scan-sqlite" || mode == "pg"
        || mode == "file-first-rows" || mode == "file-scan" || mode == "ui-stall"
        || mode == "lock-release" || mode == "cancel-sqlite" || mode == "cancel-pg" || mode == "export";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    std::unique_ptr<QApplication> application;
    if (showsWindow(argv[1]))
        application = std::make_unique<QApplication>(argc, argv);
    try {
        return runMode(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarnwick_bench %s: %s\n", argv[1], e.what());
        return 1;
    }
}
