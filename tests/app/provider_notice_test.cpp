// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What the window says when the provider cannot serve: missing data only,
// naming the package.
#include "app/providernotice.h"

#include <gtest/gtest.h>

namespace {

TEST(ProviderNotice, MissingDataNamesThePackageOtherFailuresAreLeftToStderr) {
    struct Case {
        const char* reason;
        std::string why;
        const char* advice;  // nullptr: no notice
    };
    const Case cases[] = {
        {"an installed provider",
         "lindqua-offline: no lindqua-offline.db found: install the package lindqua-data (or "
         "name its folder with --data DIR or $LINDQUA_OFFLINE_DATA)",
         "install the package lindqua-data"},
        {"a provider in a build tree",
         "lindqua-offline: no lindqua-offline.db found: run scripts/fetch-data, then build again "
         "(or name its folder with --data DIR or $LINDQUA_OFFLINE_DATA)",
         "run scripts/fetch-data"},
        {"a certificate that cannot be made", "lindqua-offline: certificate: cannot create /x",
         nullptr},
        {"a named folder without data",
         "lindqua-offline: --data names /x, which holds no lindqua-offline.db", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const QString notice = ProviderNotice(c.why);
        if (!c.advice) {
            EXPECT_TRUE(notice.isEmpty()) << notice.toStdString();
            continue;
        }
        EXPECT_TRUE(notice.contains(QStringLiteral("请安装软件包 lindqua-data")))
            << notice.toStdString();
        EXPECT_TRUE(notice.contains(QString::fromUtf8(c.advice))) << notice.toStdString();
    }
}

}  // namespace
