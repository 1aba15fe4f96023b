// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Answers of the provider over a small data folder of the test's own, and the cache behind them.
#include "offline/provider.h"
#include "offline/reply_cache.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(ReplyCacheTest, KeepsTheMostRecentWithinItsBound) {
    ReplyCache cache(100);
    auto body = [](size_t n) { return std::make_shared<const std::string>(n, 'x'); };
    cache.Store("a", body(40));
    cache.Store("b", body(40));
    EXPECT_NE(cache.Find("a"), nullptr);  // "a" is now the most recent
    cache.Store("c", body(40));           // over the bound: "b" goes
    EXPECT_EQ(cache.Find("b"), nullptr);
    EXPECT_NE(cache.Find("a"), nullptr);
    EXPECT_NE(cache.Find("c"), nullptr);
    EXPECT_EQ(cache.Size(), 80u);
    cache.Store("c", body(10));
    EXPECT_EQ(cache.Size(), 50u) << "storing a key again replaces its body";
    cache.Store("huge", body(101));
    EXPECT_EQ(cache.Find("huge"), nullptr) << "a body over the bound is not kept";
    EXPECT_NE(cache.Find("a"), nullptr) << "and drops nothing";
}

class ProviderAnswerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/lindqua-provider-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        std::filesystem::create_directories(folder_ / "strokes");
        std::filesystem::create_directories(folder_ / "cedict");
        const std::string stroke =
            R"({"strokes": ["M 100 700 L 900 700 L 900 600 L 100 600 Z", "M 450 850 L 550 850 L 550 -50 L 450 -50 Z"],)"
            R"( "medians": [[[120, 650], [880, 650]], [[500, 830], [500, -30]]]})";
        for (const char* name : {"中.json", "ab.json", "a.json", "package.json"})
            std::ofstream(folder_ / "strokes" / name) << stroke;
        std::ofstream(folder_ / "strokes" / "十.txt") << stroke;
        std::ofstream(folder_ / "strokes" / "口.json") << "not json";
        std::ofstream(folder_ / "cedict" / "cedict_ts.u8") << "中國 中国 [Zhong1 guo2] /China/\n"
                                                              "中 中 [zhong1] /middle/\n";
        LoadProviderData(provider_, folder_, "");
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
    Provider provider_;
};

TEST_F(ProviderAnswerTest, OnlyOneCharacterFileNamesAreData) {
    EXPECT_EQ(provider_.strokes.size(), 2u);
    EXPECT_EQ(provider_.strokes.count(U'中'), 1u);
    EXPECT_EQ(provider_.strokes.count(U'口'), 1u)
        << "indexed; its content is judged when asked for";
}

TEST_F(ProviderAnswerTest, AnswersAreRenderedOnceThenServedFromMemory) {
    struct Case {
        Scheme scheme;
        const char* target;
        const char* contentType;
    };
    const Case cases[] = {
        {Scheme::Http, "/assets/bishun/animation/4e2d-bishun.gif", "image/gif"},
        {Scheme::Http, "/assets/bishun/stroke/4e2d-fenbu.png", "image/png"},
        {Scheme::Https, "/s?wd=%E4%B8%AD&device=pc&from=home", "text/html; charset=utf-8"},
        {Scheme::Http, "/text2audio?lan=zh&ie=UTF-8&text=%E4%B8%AD", "audio/mpeg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const Reply first = AnswerRequest(provider_, c.target, c.scheme);
        ASSERT_EQ(first.status, 200);
        ASSERT_NE(first.body, nullptr);
        EXPECT_FALSE(first.body->empty());
        EXPECT_EQ(first.contentType, c.contentType);
        const Reply again = AnswerRequest(provider_, c.target, c.scheme);
        EXPECT_EQ(again.body.get(), first.body.get()) << "the second answer is the stored one";
    }
    const size_t size = provider_.cache.Size();
    EXPECT_GT(size, 0u);
    // Another text with the same reading shares the clip.
    const Reply space = AnswerRequest(provider_, "/text2audio?text=+%E4%B8%AD", Scheme::Http);
    EXPECT_EQ(space.status, 200);
    EXPECT_EQ(provider_.cache.Size(), size);
}

TEST_F(ProviderAnswerTest, MissingOrBrokenDataIs404) {
    const char* targets[] = {
        "/assets/bishun/animation/53e3-bishun.gif",  // 口: a file that is not JSON
        "/assets/bishun/animation/5341-bishun.gif",  // 十: no .json file
        "/assets/bishun/stroke/56fd-fenbu.png",      // 国: no file at all
    };
    for (const char* t : targets) {
        const Reply r = AnswerRequest(provider_, t, Scheme::Http);
        EXPECT_EQ(r.status, 404) << t;
        EXPECT_EQ(r.body, nullptr) << t;
    }
    EXPECT_EQ(AnswerRequest(provider_, "/s?wd=%E5%8F%A3", Scheme::Https).status, 404)
        << "口 has no words";
    EXPECT_EQ(provider_.cache.Size(), 0u) << "nothing is stored for a 404";
}

}  // namespace
