// The Open dialog's request and what drops offer.

#include "commands/OpenCommands.h"

#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

using namespace commands;

namespace {

// The patterns of one Qt filter entry, matched as the file dialog does.
bool entryMatches(const QString &entry, const QString &fileName)
{
    // The text after the last parenthesis is taken because a name can hold a pair of its own, as
    // "All Supported Files (sis, ...) (*.sis ...)" does. chopped(1) then drops the closing one, so
    // an entry must end with it.
    const QString patterns = entry.mid(entry.lastIndexOf('(') + 1).chopped(1);
    // The expression made from a wildcard is anchored and case-sensitive. "g.pkg.bak" therefore
    // misses *.pkg, and "Phone.SISX" is found only if the filter's own patterns cover capitals.
    for (const QString &p : patterns.split(' ', Qt::SkipEmptyParts))
        if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(p)).match(fileName).hasMatch())
            return true;
    return false;
}

} // namespace

TEST(OpenCommands, OpenSessionDialog)
{
    const FileDialogRequest r = openSessionDialog();
    EXPECT_EQ(r.mode, FileDialogRequest::Mode::Open);
    EXPECT_EQ(r.title, "Open Session File");
    EXPECT_EQ(r.fileName, "");
    EXPECT_EQ(r.folder, "");
    EXPECT_EQ(r.filterIndex, 0);
    const QStringList entries = r.filter.split(";;");
    // The loops below index entries up to 5, so a wrong count has to stop the test here.
    ASSERT_EQ(entries.size(), 6);
    const QStringList names = {"All Supported Files (sis, sisx, pkg, cpf, csd, txt)", "SIS File (.sis,.sisx)",
                               "Corvane Package File (.cpf)", "Corvane Session File (.csd)", "PKG File (.pkg)",
                               "Text Files"};
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(entries[i].startsWith(names[i] + " (*.")) << entries[i].toStdString();
    struct Case {
        const char *file;
        QList<int> entries; // the entries that list it
    };
    const Case cases[] = {
        {"Phone.SISX", {0, 1}}, {"a.sis", {0, 1}},  {"b.Cpf", {0, 2}}, {"c.CSD", {0, 3}},
        {"d.pkg", {0, 4}},      {"E.TXT", {0, 5}}, {"f.mbm", {}},     {"g.pkg.bak", {}},
    };
    for (const Case &c : cases)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(entryMatches(entries[i], c.file), c.entries.contains(i)) << c.file << " entry " << i;
}

TEST(OpenCommands, WhatADropOffers)
{
    // URLs and text are set only when given, so that a case without them carries no such format.
    // The object lives to the end of the full expression, long enough for the call that takes its
    // get().
    const auto data = [](const QList<QUrl> &urls, const QString &text = QString()) {
        auto *m = new QMimeData;
        if (!urls.isEmpty())
            m->setUrls(urls);
        if (!text.isEmpty())
            m->setText(text);
        return std::unique_ptr<QMimeData>(m);
    };
    const QUrl a = QUrl::fromLocalFile("/tmp/a.pkg"), b = QUrl::fromLocalFile("/tmp/b c.cpf"),
               c = QUrl::fromLocalFile("/tmp/ü.sis"), remote("https://example.com/x.pkg");
    // The paths keep the order of the drop and come back decoded, blank and umlaut included.
    // droppedPath() then takes the last of them.
    EXPECT_EQ(*droppedFiles(data({a, b, c}).get()), QStringList({"/tmp/a.pkg", "/tmp/b c.cpf", "/tmp/ü.sis"}));
    EXPECT_EQ(*droppedPath(data({a, b, c}).get()), "/tmp/ü.sis");
    // Remote URLs are left out of the list; alone they offer none.
    EXPECT_EQ(*droppedPath(data({a, remote}).get()), "/tmp/a.pkg");
    EXPECT_FALSE(droppedFiles(data({remote}).get()));
    EXPECT_FALSE(droppedFiles(data({}, "/tmp/a.pkg").get()));
    EXPECT_FALSE(droppedPath(nullptr));
    // The entry drag is known by its type.
    auto entry = data({});
    // The type decides here, whatever the payload says.
    entry->setData(EntryDragMimeType, "3");
    EXPECT_TRUE(isEntryDrag(entry.get()));
    EXPECT_FALSE(droppedFiles(entry.get()));
    EXPECT_FALSE(isEntryDrag(data({a}).get()));
}
