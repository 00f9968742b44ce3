#pragma once
// The colour values of the entry tree's kinds, as the preferences keep them:
// decimal texts of Windows colour values (0x00BBGGRR). A text is converted
// when a node is coloured; a text that is not a number leaves the node with
// the tree's own colour and is reported.

#include "pkg/compiler/EntryTree.h"

#include <QString>

namespace cv::compiler {

struct EntryColours {
    QString CommentColor = QStringLiteral("6737151");
    QString LangColor = QStringLiteral("3355545");
    QString HeaderColor = QStringLiteral("16737996");
    QString PlatformColor = QStringLiteral("13421721");
    QString DependencyColor = QStringLiteral("13395711");
    QString CopyFileColor = QStringLiteral("3394713");
    QString ShowTextColor = QStringLiteral("16724736");
    QString OpenFileColor = QStringLiteral("16724940");
    QString KeyFileColor = QStringLiteral("14271409");
    QString CopyLanguageDependentFileColor = QStringLiteral("117964");
    QString OpenLanguageDependentFileColor = QStringLiteral("13421568");
    QString ShowLanguageDependentTextColor = QStringLiteral("13382502");
    QString ExecuteLanguageDependentFileColor = QStringLiteral("26316");
    QString OptionColor = QStringLiteral("26367");
    QString CapabilitiesColor = QStringLiteral("6723993");
    QString RemoveFileColor = QStringLiteral("10040319");
    QString ExecuteFileColor = QStringLiteral("7520482");
    QString LogoColor = QStringLiteral("16737894");
    QString LocalVendorColor = QStringLiteral("3355392");
    QString UniqueVendorColor = QStringLiteral("13395609");
    QString ExtraComment1Color = QStringLiteral("78796");
    QString ExtraComment2Color = QStringLiteral("3355647");
    QString ExtraComment1HilightColor = QStringLiteral("16764159");
    QString ExtraComment2HilightColor = QStringLiteral("16772351");
    QString EmbeddedSISColor = QStringLiteral("13395456");
    QString LanguageDependentEmbeddedSISColor = QStringLiteral("13395660");

    bool operator==(const EntryColours &) const = default;
};

// Converts a colour text to its value: decimal, optional sign and outer
// blanks. On failure *error gets the compiler's error text ("13: Type
// mismatch", "6: Overflow") and the result is empty.
NodeColour parseColour(const QString &text, QString *error = nullptr);

// Which of the colour texts a node of this kind takes. For comments the
// statement decides: with all blanks and TABs removed, ";{" ... "}" is the
// first extra form, ";[" ... "]" the second; both carry a back colour.
// Condition lines take the fixed ConditionNodeColour (fore text "" then).
struct KindColourTexts {
    QString fore;
    QString back; // "" when the kind sets no back colour
};
KindColourTexts colourTextsFor(EntryKind kind, const QString &statement, const EntryColours &c);

} // namespace cv::compiler
