// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Speed of the text routines on large GBK pages, side by side with
// std::string_view on the same bytes. Prints the ratios at the end:
// the cost should grow linearly (10 MB within 11x of 1 MB), and TextFind
// should reach at least a third of string_view::find's throughput.
//
// The 1 MB runs take ten different 1 MB pages in turn, so that both sizes
// read 10 MB of memory and the ratio shows the routine's growth rather than
// a 1 MB page staying in the cache.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "text/charset.h"
#include "text/extract.h"
#include "text/primitives.h"

namespace {

constexpr size_t kMB = 1 << 20;

const Text kFront = "cf=zuci&ptype=term\">";
const Text kBack = "</a>";
const Text kAsciiNeedle = "<!-- end of page -->";
const Text kChineseNeedle = "\xD6\xD0\xCE\xC4\xB0\xA1";  // 中文啊

// A dictionary-like page of about `size` bytes: markup, word links and
// runs of Chinese text, with characters whose second byte looks like ASCII
// ("\\", "|", "a"). The two needles occur once, at the very end.
Text MakePage(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> lead(0xB0, 0xD7), trail(0xA1, 0xFE), run(2, 40), pick(0, 9);
    auto chinese = [&](Text& out, int n) {
        for (int i = 0; i < n; ++i) {
            switch (pick(rng)) {
                case 0:
                    out += "\x81\x5C";
                    break;  // 乗
                case 1:
                    out += "\x81\x7C";
                    break;  // 亅
                case 2:
                    out += "\x81\x61";
                    break;  // 乤
                default:
                    out.push_back(static_cast<char>(lead(rng)));
                    out.push_back(static_cast<char>(trail(rng)));
            }
        }
    };
    Text page = "<html><head><meta charset=\"gbk\"></head><body>\r\n";
    page.reserve(size + 256);
    while (page.size() < size) {
        page += "<div class=\"item\"><a href=\"/s?wd=%D6%D0&cf=zuci&ptype=term\">";
        chinese(page, 2);
        page += "</a><p>";
        chinese(page, run(rng));
        page += " (ab|c) ";
        chinese(page, run(rng));
        page += "</p></div>\r\n";
    }
    page += kChineseNeedle + kAsciiNeedle + "</body></html>";
    return page;
}

constexpr size_t kRotation = 10;

// The pages of a size: ten of 1 MB, or one of 10 MB.
const std::vector<Text>& Pages(size_t megabytes) {
    static std::map<size_t, std::vector<Text>> pages;
    auto it = pages.find(megabytes);
    if (it == pages.end()) {
        std::vector<Text> made;
        const size_t count = megabytes == 1 ? kRotation : 1;
        for (size_t i = 0; i < count; ++i)
            made.push_back(MakePage(megabytes * kMB, 936 + static_cast<unsigned>(i)));
        it = pages.emplace(megabytes, std::move(made)).first;
    }
    return it->second;
}

// The same pages as UTF-8, each cut to `megabytes` at a character boundary.
const std::vector<Bytes>& Utf8Pages(size_t megabytes) {
    static std::map<size_t, std::vector<Bytes>> pages;
    auto it = pages.find(megabytes);
    if (it == pages.end()) {
        std::vector<Bytes> made;
        for (const Text& page : Pages(megabytes)) {
            Bytes utf8 = DecodeCharset(TextToBytes(page), "GBK", "UTF-8", 3);
            size_t cut = std::min(utf8.size(), megabytes * kMB);
            while (cut > 0 && (utf8[cut] & 0xC0) == 0x80) --cut;
            utf8.resize(cut);
            made.push_back(std::move(utf8));
        }
        it = pages.emplace(megabytes, std::move(made)).first;
    }
    return it->second;
}

// Takes the pages of a size in turn.
template <typename T>
class Rotation {
public:
    explicit Rotation(const std::vector<T>& pages) : pages_(pages) {}
    const T& Next() { return pages_[next_++ % pages_.size()]; }

private:
    const std::vector<T>& pages_;
    size_t next_ = 0;
};

void ViewBetweenAll(std::string_view text, std::string_view front, std::string_view back,
                    TextArray& results) {
    results.clear();
    size_t pos = 0;
    for (;;) {
        const size_t f = text.find(front, pos);
        if (f == std::string_view::npos) break;
        pos = f + front.size();
        const size_t b = text.find(back, pos);
        if (b == std::string_view::npos) break;
        results.emplace_back(text.substr(pos, b - pos));
    }
}

Text ViewReplace(std::string_view text, std::string_view find, std::string_view with) {
    Text out;
    out.reserve(text.size());
    size_t pos = 0;
    for (;;) {
        const size_t m = text.find(find, pos);
        if (m == std::string_view::npos) break;
        out.append(text.substr(pos, m - pos));
        out.append(with);
        pos = m + find.size();
    }
    out.append(text.substr(pos));
    return out;
}

void Register(const std::string& name, size_t megabytes,
              std::function<void(benchmark::State&)> body) {
    benchmark::RegisterBenchmark(
        (name + "/" + std::to_string(megabytes) + "MB").c_str(),
        [body, megabytes](benchmark::State& state) {
            body(state);
            state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                                    static_cast<int64_t>(megabytes * kMB));
        })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.2)
        ->Repetitions(5);
}

void RegisterAll() {
    for (size_t mb : {1, 10}) {
        for (const auto& [label, needle] :
             {std::pair{"ascii", kAsciiNeedle}, {"chinese", kChineseNeedle}}) {
            Register(std::string("TextFind/") + label, mb,
                     [mb, needle = needle](benchmark::State& state) {
                         Rotation pages(Pages(mb));
                         for (auto _ : state)
                             benchmark::DoNotOptimize(TextFind(pages.Next(), needle));
                     });
            Register(std::string("ViewFind/") + label, mb,
                     [mb, needle = needle](benchmark::State& state) {
                         Rotation pages(Pages(mb));
                         for (auto _ : state)
                             benchmark::DoNotOptimize(std::string_view(pages.Next()).find(needle));
                     });
        }
        Register("TextBetweenAll", mb, [mb](benchmark::State& state) {
            Rotation pages(Pages(mb));
            TextArray results;
            for (auto _ : state)
                benchmark::DoNotOptimize(TextBetweenAll(pages.Next(), kFront, kBack, results));
        });
        Register("ViewBetweenAll", mb, [mb](benchmark::State& state) {
            Rotation pages(Pages(mb));
            TextArray results;
            for (auto _ : state) {
                ViewBetweenAll(pages.Next(), kFront, kBack, results);
                benchmark::DoNotOptimize(results.data());
            }
        });
        Register("TextReplace", mb, [mb](benchmark::State& state) {
            Rotation pages(Pages(mb));
            for (auto _ : state)
                benchmark::DoNotOptimize(
                    TextReplace(pages.Next(), "<", "&lt;", std::nullopt, std::nullopt, true));
        });
        Register("ViewReplace", mb, [mb](benchmark::State& state) {
            Rotation pages(Pages(mb));
            for (auto _ : state) benchmark::DoNotOptimize(ViewReplace(pages.Next(), "<", "&lt;"));
        });
        Register("DecodeCharset", mb, [mb](benchmark::State& state) {
            Rotation pages(Utf8Pages(mb));
            for (auto _ : state) benchmark::DoNotOptimize(DecodeCharset(pages.Next()));
        });
    }
}

// Keeps the fastest repetition of each benchmark, in seconds per iteration,
// the one least disturbed by other work on the machine; shows the medians.
class Collector : public benchmark::ConsoleReporter {
public:
    Collector() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    std::map<std::string, double> seconds;

    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown;
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") shown.push_back(run);
                continue;
            }
            if (run.iterations <= 0) continue;
            std::string name = run.benchmark_name();
            name = name.substr(0, name.find("/min_time:"));
            const double perIteration =
                run.real_accumulated_time / static_cast<double>(run.iterations);
            auto [it, added] = seconds.emplace(name, perIteration);
            if (!added) it->second = std::min(it->second, perIteration);
        }
        if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    }
};

void PrintRatios(const Collector& c) {
    auto time = [&](const std::string& name) {
        auto it = c.seconds.find(name);
        return it == c.seconds.end() ? 0.0 : it->second;
    };
    std::printf(
        "\nRatios of the fastest of 5 repetitions (goals: 10MB / 1MB <= 11; TextFind throughput / "
        "string_view::find >= 0.33)\n");
    bool ok = true;
    for (const char* name :
         {"TextFind/ascii", "TextFind/chinese", "ViewFind/ascii", "ViewFind/chinese",
          "TextBetweenAll", "ViewBetweenAll", "TextReplace", "ViewReplace", "DecodeCharset"}) {
        const double one = time(std::string(name) + "/1MB"),
                     ten = time(std::string(name) + "/10MB");
        if (one <= 0 || ten <= 0) continue;
        const double ratio = ten / one;
        const bool ours = std::string_view(name).rfind("View", 0) != 0;
        if (ours && ratio > 11) ok = false;
        std::printf("  %-18s 10MB / 1MB time   %6.2f%s\n", name, ratio,
                    ours && ratio > 11 ? "  (over 11)" : "");
    }
    for (const char* label : {"ascii", "chinese"}) {
        for (const char* size : {"1MB", "10MB"}) {
            const double ours = time(std::string("TextFind/") + label + "/" + size);
            const double view = time(std::string("ViewFind/") + label + "/" + size);
            if (ours <= 0 || view <= 0) continue;
            const double ratio = view / ours;
            if (ratio < 1.0 / 3) ok = false;
            std::printf("  TextFind/%-8s %-4s throughput vs string_view::find %6.2f%s\n", label,
                        size, ratio, ratio < 1.0 / 3 ? "  (below 1/3)" : "");
        }
    }
    for (const char* size : {"1MB", "10MB"}) {
        const double ours = time(std::string("TextBetweenAll/") + size);
        const double view = time(std::string("ViewBetweenAll/") + size);
        if (ours > 0 && view > 0)
            std::printf("  TextBetweenAll %-4s throughput vs a string_view::find loop %6.2f\n",
                        size, view / ours);
    }
    std::printf("%s\n", ok ? "All goals met." : "Some goals NOT met.");
}

}  // namespace

int main(int argc, char** argv) {
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    PrintRatios(collector);
    benchmark::Shutdown();
    return 0;
}
