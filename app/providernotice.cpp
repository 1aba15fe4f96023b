// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/providernotice.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>

#include "app/messagebox.h"
#include "app/providerstart.h"
#include "app/qtext.h"

namespace {

// The provider's line for missing data, up to what it says to do.
constexpr const char* kNoData = "lindqua-offline: no lindqua-offline.db found: ";

}  // namespace

QString ProviderNotice(const std::string& why) {
    if (why.rfind(kNoData, 0) != 0) return {};
    // Its own advice follows: the package on an installed system, the
    // script in a source tree.
    const std::string advice = why.substr(std::char_traits<char>::length(kNoData));
    return QStringLiteral(
               "离线数据没有安装，查不到笔顺、词语和读音。\n"
               "请安装软件包 lindqua-data，然后重新查询。\n\n") +
           QString::fromStdString(advice);
}

void TellProviderFailuresInTheWindow() {
    SetProviderFailureHook([](const std::string& why) {
        static std::atomic<bool> told{false};
        const QString notice = ProviderNotice(why);
        if (notice.isEmpty() || told.exchange(true)) return;
        QCoreApplication* application = QCoreApplication::instance();
        if (!application) return;
        QMetaObject::invokeMethod(
            application,
            [notice] {
                ShowMessageBox(QStringToText(notice), 48,
                               QStringToText(QStringLiteral("系统提示")));
            },
            Qt::QueuedConnection);
    });
}
