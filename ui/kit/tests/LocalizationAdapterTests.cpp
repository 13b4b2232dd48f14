/*
 * Checks which closures the adapter runs for a given default locale and layout direction. Both
 * settings belong to the whole process, so the tests set them, call the adapter and read counters
 * straight afterwards, which also shows that the closures run before the call returns.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLocale>

#include "pantrel/LocalizationAdapter.h"

namespace {

using pantrel::LocalizationAdapter;
using Language = LocalizationAdapter::Language;

struct LocaleCase {
    const char* locale;
    bool forBoth;     // adaptFor [hindi, turkish] runs
    bool exceptBoth;  // adaptExept [hindi, turkish] runs
};

TEST(LocalizationAdapter, AdaptsByLanguageCode) {
    const QLocale original;
    const LocaleCase cases[] = {
        {.locale = "tr_TR", .forBoth = true, .exceptBoth = false},
        {.locale = "hi_IN", .forBoth = true, .exceptBoth = false},
        {.locale = "en_US", .forBoth = false, .exceptBoth = true},
        {.locale = "C", .forBoth = false, .exceptBoth = true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(each.locale)));
        int forRuns = 0;
        int exceptRuns = 0;
        int forEmptyRuns = 0;
        int exceptEmptyRuns = 0;
        LocalizationAdapter::adaptFor({Language::hindi, Language::turkish}, [&] { ++forRuns; });
        LocalizationAdapter::adaptExept({Language::hindi, Language::turkish}, [&] { ++exceptRuns; });
        // An empty list matches no language, so adaptFor stays silent and adaptExept runs under
        // every locale in the table.
        LocalizationAdapter::adaptFor({}, [&] { ++forEmptyRuns; });
        LocalizationAdapter::adaptExept({}, [&] { ++exceptEmptyRuns; });
        EXPECT_EQ(forRuns, each.forBoth ? 1 : 0);
        EXPECT_EQ(exceptRuns, each.exceptBoth ? 1 : 0);
        EXPECT_EQ(forEmptyRuns, 0);
        EXPECT_EQ(exceptEmptyRuns, 1);
    }
    // The default locale would otherwise leak into later tests; the checks above are EXPECT, not
    // ASSERT, so a failed one still gets here.
    QLocale::setDefault(original);
}

TEST(LocalizationAdapter, RightToLeftFollowsLayoutDirection) {
    int runs = 0;
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    LocalizationAdapter::rightToLeftAdapt([&] { ++runs; });
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    LocalizationAdapter::rightToLeftAdapt([&] { ++runs; });
    EXPECT_EQ(runs, 1);
}

}  // namespace
