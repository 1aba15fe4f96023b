// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Where the provider looks for its data folder, the one that holds lindqua-offline.db.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What the search depends on; empty strings stand for unset variables.
struct DataSearchInputs {
    std::string option;                      // --data
    std::string offlineData;                 // $LINDQUA_OFFLINE_DATA
    std::string dataHome;                    // $XDG_DATA_HOME
    std::string home;                        // $HOME
    std::string dataDirs;                    // $XDG_DATA_DIRS
    std::filesystem::path executableFolder;  // the folder of the running provider
    bool sourceTree = false;                 // the provider runs from a build tree
};

// The folders to look in, in order: --data, $LINDQUA_OFFLINE_DATA,
// $XDG_DATA_HOME/lindqua/offline (else $HOME/.local/share/lindqua/offline),
// each folder of $XDG_DATA_DIRS (else /usr/local/share:/usr/share) with
// /lindqua/offline, then the executable's own folder, where the build puts
// the database beside the provider. Relative XDG folders are ignored, as the
// XDG base directory rules say; a folder already listed is not listed again.
std::vector<std::filesystem::path> DataFolderCandidates(const DataSearchInputs& inputs);

// The first of `folders` that holds the database as a regular file (a folder
// of downloaded sources alone does not count); nullopt when none does.
std::optional<std::filesystem::path> FindDataFolder(
    const std::vector<std::filesystem::path>& folders);

// "" unless --data, else $LINDQUA_OFFLINE_DATA, names a folder that does not
// hold the database; then why the provider may not look elsewhere.
std::string NamedFolderWithoutData(const DataSearchInputs& inputs);

// The inputs of this process: its environment, `option`, and the folder of
// /proc/self/exe (a build tree when CMakeCache.txt is in the folder above).
DataSearchInputs ProcessDataSearchInputs(const std::string& option);

// The message for a provider that found no data: its first line alone says
// what to do (install lindqua-data; in a source tree, run scripts/fetch-data),
// then each folder looked in.
std::string NoDataMessage(const std::vector<std::filesystem::path>& folders, bool sourceTree);
