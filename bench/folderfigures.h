#pragma once

#include <string>

// Writes `files` CSV files of 10 rows each (t00000.csv, ...) into directory,
// unless it holds them already.
void makeFolderOfFiles(const std::string& directory, int files);

// A folder connection to directory and the first statement on one of its
// files (a count of the middle file's rows), as `folder_connect_ms_LABEL`;
// best of `rounds`, each connection a new one.
void folderConnectFigures(const std::string& directory, int rounds, const std::string& label);
