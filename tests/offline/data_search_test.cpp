// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The order in which the provider looks for its data folder.
#include "offline/data/data_search.h"
#include "offline/data/database.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using Paths = std::vector<std::filesystem::path>;

TEST(DataSearchTest, FoldersComeInTheirOrder) {
    struct Case {
        DataSearchInputs in;
        Paths folders;
        const char* reason;
    };
    const Case cases[] = {
        {{"/opt/d", "/env/d", "/xdg", "/home/u", "/a:/b", "/build/offline"},
         {"/opt/d", "/env/d", "/xdg/lindqua/offline", "/a/lindqua/offline", "/b/lindqua/offline",
          "/build/offline"},
         "--data, the variable, the user's folder, the system folders, the build's"},
        {{"", "", "", "/home/u", "", "/build/offline"},
         {"/home/u/.local/share/lindqua/offline", "/usr/local/share/lindqua/offline",
          "/usr/share/lindqua/offline", "/build/offline"},
         "the XDG defaults"},
        {{"", "", "relative/xdg", "/home/u", "/a:relative:/b/", ""},
         {"/home/u/.local/share/lindqua/offline", "/a/lindqua/offline", "/b/lindqua/offline"},
         "relative XDG folders are ignored"},
        {{"/usr/share/lindqua/offline", "", "", "", "", "/usr/share/lindqua/offline/"},
         {"/usr/share/lindqua/offline", "/usr/local/share/lindqua/offline"},
         "a folder already listed is not listed again, and without HOME no user folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(DataFolderCandidates(c.in), c.folders);
    }
}

TEST(DataSearchTest, OnlyAFolderWithTheDatabaseIsADataFolder) {
    char pattern[] = "/tmp/lindqua-search-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path root = pattern;
    // The user's folder holds the downloaded sources only, as scripts/fetch-data leaves it.
    const auto sourcesOnly = root / "home" / "lindqua" / "offline";
    std::filesystem::create_directories(sourcesOnly / "strokes");
    std::filesystem::create_directories(sourcesOnly / "cedict");
    std::ofstream(sourcesOnly / "cedict" / "cedict_ts.u8") << "中 中 [zhong1] /middle/\n";
    // A folder whose database is itself a folder does not count either.
    const auto odd = root / "odd" / "lindqua" / "offline";
    std::filesystem::create_directories(odd / kDatabaseFileName);
    const auto system = root / "system" / "lindqua" / "offline";
    std::filesystem::create_directories(system);
    std::ofstream(system / kDatabaseFileName) << "db";
    const auto build = root / "build";
    std::filesystem::create_directories(build);
    std::ofstream(build / kDatabaseFileName) << "db";

    DataSearchInputs in;
    in.dataHome = (root / "home").string();
    in.dataDirs = (root / "odd").string() + ":" + (root / "system").string();
    in.executableFolder = build;
    const Paths folders = DataFolderCandidates(in);
    EXPECT_EQ(FindDataFolder(folders), system) << "the search goes on past the sources";
    in.dataDirs = (root / "odd").string();
    EXPECT_EQ(FindDataFolder(DataFolderCandidates(in)), build) << "the build's database comes last";
    in.executableFolder.clear();
    EXPECT_EQ(FindDataFolder(DataFolderCandidates(in)), std::nullopt);

    for (const bool sourceTree : {false, true}) {
        const std::string message = NoDataMessage(folders, sourceTree);
        for (const auto& folder : folders)
            EXPECT_NE(message.find((folder / kDatabaseFileName).string()), std::string::npos)
                << message;
        // The program shows the first line alone: it says what to do.
        const std::string first = message.substr(0, message.find('\n'));
        EXPECT_EQ(first.find("scripts/fetch-data") != std::string::npos, sourceTree) << first;
        EXPECT_EQ(first.find("lindqua-data") != std::string::npos, !sourceTree) << first;
    }

    // A folder named explicitly must hold the data; the search does not go on.
    struct Case {
        const char* reason;
        std::string option;
        std::string offlineData;
        const char* error;  // "" when the search may go on
    };
    const Case cases[] = {
        {"nothing named", "", "", ""},
        {"--data holds it", system.string(), "", ""},
        {"--data holds only sources", sourcesOnly.string(), system.string(), "--data names"},
        {"--data is missing", (root / "none").string(), "", "--data names"},
        {"--data wins over the variable", system.string(), sourcesOnly.string(), ""},
        {"the variable holds it", "", build.string(), ""},
        {"the variable's database is a folder", "", odd.string(), "LINDQUA_OFFLINE_DATA names"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        DataSearchInputs named = in;
        named.option = c.option;
        named.offlineData = c.offlineData;
        const std::string error = NamedFolderWithoutData(named);
        if (*c.error == 0) {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
            EXPECT_NE(error.find(c.option.empty() ? c.offlineData : c.option), std::string::npos);
        }
    }
    std::filesystem::remove_all(root);
}

}  // namespace
