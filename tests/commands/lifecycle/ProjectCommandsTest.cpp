// The extension table of Project Properties and the recent items by position.

#include "commands/lifecycle/ProjectCommands.h"

#include <gtest/gtest.h>

using namespace commands;

// Upper and lower case count alike, and the rest of the path plays no part. A text shorter than
// three characters, such as "kg", matches nothing even though "pkg" ends that way.
TEST(ProjectProperties, ChoiceByTheLastThreeCharacters)
{
    struct Case {
        const char *path;
        PropertiesChoice choice;
    } cases[] = {
        {"/work/App.CPF", PropertiesChoice::OpenDialog},
        {"/work/app.cpf", PropertiesChoice::OpenDialog},
        {"/work/app.csd", PropertiesChoice::OpenDialog},
        {"/work/app.pkg", PropertiesChoice::PkgMessage},
        {"/work/xpkg", PropertiesChoice::PkgMessage}, // no dot needed
        {"Unnamed", PropertiesChoice::Nothing},
        {"/work/app.txt", PropertiesChoice::Nothing},
        {"", PropertiesChoice::Nothing},
        {"kg", PropertiesChoice::Nothing},
    };
    for (const Case &c : cases)
        EXPECT_EQ(projectPropertiesChoice(QString::fromUtf8(c.path)), c.choice) << c.path;
}

// Positions count from 1, so 3 is the last of three items. Position 0, one past the end, and any
// position asked of an empty list give nullopt and not a neighbouring item.
TEST(RecentSessions, ItemByPosition)
{
    const QStringList items{"/a.cpf", "/b.pkg", "/c.csd"};
    EXPECT_EQ(recentItem(items, 1), QString("/a.cpf"));
    EXPECT_EQ(recentItem(items, 3), QString("/c.csd"));
    EXPECT_EQ(recentItem(items, 4), std::nullopt);
    EXPECT_EQ(recentItem(items, 0), std::nullopt);
    EXPECT_EQ(recentItem({}, 1), std::nullopt);
}
