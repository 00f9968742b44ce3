#include "packaging/signing/SigningTables.h"

namespace build::signing {

const std::vector<SignsisResultRow> &SignsisResultTable()
{
    static const std::vector<SignsisResultRow> table = {
        {{QStringLiteral("SISfile error")}, QStringLiteral("Signing Error: Bad SIS File")},
        {{QStringLiteral("bad password readerror")}, QStringLiteral("Signing Error: Password Read Error")},
        {{QStringLiteral("bad decrypterror")}, QStringLiteral("Signing Error: Decryption Error")},
        {{QStringLiteral("invalid signature"), QStringLiteral("verification failure")},
         QStringLiteral("Signing Error: Invalid Signature")},
        {{QStringLiteral("expecting an rsa keyerror")}, QStringLiteral("Signing Error: RSA Algorithm Error")},
        {{QStringLiteral("encryption error, Cannot read")}, QStringLiteral("Signing Error: Encryption Error")},
        {{QStringLiteral("Issued by")}, QString()},
    };
    return table;
}

SignsisVerdict judgeSignsisOutput(const QString &text)
{
    SignsisVerdict v;
    if (text.isEmpty())
        return v;
    bool decided = false;
    for (const SignsisResultRow &row : SignsisResultTable()) {
        for (const QString &marker : row.markers)
            if (text.contains(marker, Qt::CaseInsensitive)) {
                decided = true;
                break;
            }
        if (decided) {
            if (!row.message.isEmpty())
                v.failureMessage = row.message;
            break;
        }
    }
    if (!decided)
        v.failureMessage = QStringLiteral("Signing Error: Unknown Error");
    v.success = text.contains(QLatin1String("Issued by"), Qt::CaseInsensitive);
    return v;
}

const QStringList &CountryRows()
{
    static const QStringList rows = {
        "AF - Afrikaans", "SQ - Albanian", "AH - Amharic", "AR - Arabic", "HY - Armenian", "AU - Australian",
        "AS - Austrian", "BE - Belarussian", "BN - Bengali", "BG - Bulgarian", "MY - Burmese", "CA - Catalan",
        "TC - Taiwan Chinese", "HK - Hong Kong Chinese", "ZH - PRC Chinese", "HR - Croatian", "CS - Czech",
        "DA - Danish", "DU - Dutch", "EN - English", "AM - American English", "CE - Canadian English",
        "IE - International English", "SF - South African English", "ET - Estonian", "FA - Farsi", "FI - Finnish",
        "BL - Belgian Flemish", "FR - French", "BF - Belgian French", "CF - Canadian French",
        "IF - International French", "SF - Swiss French", "GD - Scots Gaelic", "KA - Georgian", "GE - German",
        "SG - Swiss German", "EL - Greek", "GU - Gujarati", "HE - Hebrew", "HI - Hindi", "HU - Hungarian",
        "IC - Icelandic", "IN - Indonesian", "GA - Irish", "IT - Italian", "SZ - Swiss Italian", "JA - Japanese",
        "KN - Kannada", "KK - Kazakh", "KM - Khmer", "KO - Korean", "LO - Laothian", "LV - Latvian",
        "LT - Lithuanian", "MK - Macedonian", "MS - Malay", "ML - Malayalam", "MR - Marathi", "MO - Moldovian",
        "MN - Mongolian", "NZ - New Zealand", "NO - Norwegian", "NN - Norwegian Nynorsk", "PL - Polish",
        "PO - Portuguese", "BP - Brazilian Portuguese", "PA - Punjabi", "RO - Romanian", "RU - Russian",
        "SR - Serbian", "SI - Sinhalese", "SK - Slovak", "SL - Slovenian", "SO - Somali", "SP - Spanish",
        "OS - International Spanish", "LS - Latin American Spanish", "SW - Swahili", "SW - Swedish",
        "FS - Finland Swedish", "TL - Tagalog", "TA - Tamil", "TE - Telugu", "TH - Thai", "BO - Tibetan",
        "TI - Tigrinya", "TU - Turkish", "CT - Cyprus Turkish", "TK - Turkmen", "UK - Ukrainian", "UR - Urdu",
        "VI - Vietnamese", "CY - Welsh", "ZU - Zulu",
    };
    return rows;
}

QString countryCode(int selectedRow)
{
    if (selectedRow < 0 || selectedRow >= CountryRows().size())
        return QStringLiteral("EN");
    return CountryRows().at(selectedRow).left(2);
}

const QStringList &KeyLengthRows()
{
    static const QStringList rows = {"512", "1024", "2048", "4096"};
    return rows;
}

} // namespace build::signing
