// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// lindqua-offline-build-db: compiles the downloaded stroke data, CC-CEDICT
// and a word-frequency list into the provider's database.
#include "offline/data/database_build.h"
#include "offline/schema_sql.h"

#include <chrono>
#include <iostream>
#include <string>

namespace {

constexpr const char* kUsage =
    "usage: lindqua-offline-build-db --sources DIR --output FILE [--frequencies FILE]\n"
    "                                [--frequencies-name NAME] [--frequencies-version V]\n"
    "                                [--vocabulary FILE --vocabulary-name NAME\n"
    "                                 --vocabulary-version V --vocabulary-licence SPDX]\n"
    "                                [--unihan FILE --unihan-name NAME --unihan-version V]\n"
    "                                [--shares FILE --shares-name NAME --shares-version V]\n"
    "                                [--check-list FILE] [--report-on DB] [--jobs N]\n"
    "  --sources DIR   the folder scripts/fetch-data fills (strokes/, cedict/, data-sources)\n"
    "  --output FILE   the database to write (replaced when complete)\n"
    "  --frequencies   a \"word count [tag]\" list that ranks the words (default: none)\n"
    "  --vocabulary    a \"word<TAB>count\" list in either script that ranks them too\n"
    "  --unihan        Unihan_Readings.txt(.bz2): the readings of characters alone\n"
    "  --shares        terra_pinyin.dict.yaml: the shares of traditional characters' readings\n"
    "  --check-list    ibus-pinyin's main.db, the report's independent word list\n"
    "  --report-on DB  build nothing; report the figures of an existing database\n"
    "  --jobs N        processes that render the spoken clips (default 1)\n";

}  // namespace

int main(int argc, char** argv) {
    BuildInputs inputs;
    std::filesystem::path output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (i + 1 >= argc) {
            std::cerr << "lindqua-offline-build-db: incomplete option " << arg << "\n" << kUsage;
            return 2;
        }
        const std::string value = argv[++i];
        if (arg == "--sources") {
            inputs.sources = value;
        } else if (arg == "--output") {
            output = value;
        } else if (arg == "--frequencies") {
            inputs.frequencies = value;
        } else if (arg == "--frequencies-name") {
            inputs.frequenciesName = value;
        } else if (arg == "--frequencies-version") {
            inputs.frequenciesVersion = value;
        } else if (arg == "--vocabulary") {
            inputs.vocabulary = value;
        } else if (arg == "--vocabulary-name") {
            inputs.vocabularyName = value;
        } else if (arg == "--vocabulary-version") {
            inputs.vocabularyVersion = value;
        } else if (arg == "--vocabulary-licence") {
            inputs.vocabularyLicence = value;
        } else if (arg == "--unihan") {
            inputs.unihan = value;
        } else if (arg == "--unihan-name") {
            inputs.unihanName = value;
        } else if (arg == "--unihan-version") {
            inputs.unihanVersion = value;
        } else if (arg == "--shares") {
            inputs.shares = value;
        } else if (arg == "--shares-name") {
            inputs.sharesName = value;
        } else if (arg == "--shares-version") {
            inputs.sharesVersion = value;
        } else if (arg == "--check-list") {
            inputs.checkList = value;
        } else if (arg == "--report-on") {
            inputs.reportOn = value;
        } else if (arg == "--jobs") {
            try {
                inputs.jobs = std::stoi(value);
            } catch (const std::exception&) {
                inputs.jobs = 0;
            }
            if (inputs.jobs < 1 || inputs.jobs > 64) {
                std::cerr << "lindqua-offline-build-db: --jobs takes 1 to 64\n";
                return 2;
            }
        } else {
            std::cerr << "lindqua-offline-build-db: unknown option " << arg << "\n" << kUsage;
            return 2;
        }
    }
    if (inputs.sources.empty() || (output.empty() && inputs.reportOn.empty())) {
        std::cerr << kUsage;
        return 2;
    }
    if (inputs.frequenciesName.empty()) inputs.frequenciesName = inputs.frequencies.filename();
    if (inputs.frequenciesVersion.empty()) inputs.frequenciesVersion = "unknown";
    if (inputs.vocabularyName.empty()) inputs.vocabularyName = inputs.vocabulary.filename();
    if (inputs.vocabularyVersion.empty()) inputs.vocabularyVersion = "unknown";
    if (inputs.vocabularyLicence.empty()) inputs.vocabularyLicence = "NOASSERTION";
    if (inputs.unihanName.empty()) inputs.unihanName = inputs.unihan.filename();
    if (inputs.unihanVersion.empty()) inputs.unihanVersion = "unknown";
    if (inputs.sharesName.empty()) inputs.sharesName = inputs.shares.filename();
    if (inputs.sharesVersion.empty()) inputs.sharesVersion = "unknown";

    const auto start = std::chrono::steady_clock::now();
    std::string error;
    std::string report;
    const DatabaseContent content = BuildContent(inputs, &error, &report);
    if (error.empty() && !inputs.reportOn.empty()) {
        std::cout << inputs.reportOn.string() << ":\n" << report;
        return 0;
    }
    if (error.empty()) error = WriteDatabase(output, kSchemaSql, content);
    if (!error.empty()) {
        std::cerr << "lindqua-offline-build-db: " << error << "\n";
        return 1;
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    std::cout << "lindqua-offline-build-db: " << output.string() << ": " << content.strokes.size()
              << " characters with strokes, " << content.words.size() << " with words, "
              << content.readings.size() << " readings, " << content.clips.size() << " clips, in "
              << ms << " ms\n";
    for (const SourceInfo& s : content.sources)
        std::cout << "  " << s.source << " (" << s.name << " " << s.version << "): " << s.rowsRead
                  << " read, " << s.rowsTaken << " taken, " << s.rowsSkipped << " skipped\n";
    std::cout << report;
    return 0;
}
